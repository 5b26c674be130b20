import { useEffect } from "react";
import { AppCommands } from "../commands/appCommands";
import { useSessionStore } from "../stores/sessionStore";
import { readAutolockMinutes } from "./autolockMinutes";
import { useVaultStore } from "../stores/vaultStore";

export const autoLockTickMs = 15_000;
const activityEvents = ["pointerdown", "keydown", "wheel", "pointermove"] as const;

// Locks the vault after the chosen idle time, but never while a session tab exists: the idle
// time counts from the end of the last session. Active while `enabled` holds.
export function installAutoLock(enabled: boolean): void {
  useEffect(() => {
    if (!enabled) return;
    let lastActivity = Date.now();
    const active = () => {
      lastActivity = Date.now();
    };
    for (const name of activityEvents) window.addEventListener(name, active, { passive: true });

    const timer = window.setInterval(() => {
      // Read at every tick, so a new setting applies without reinstalling.
      const minutes = readAutolockMinutes();
      if (minutes === 0 || useVaultStore.getState().remembered) return;
      if (Object.keys(useSessionStore.getState().sessions).length > 0) {
        lastActivity = Date.now();
        return;
      }
      if (Date.now() - lastActivity > minutes * 60_000) void AppCommands.lockVault(false);
    }, autoLockTickMs);

    return () => {
      for (const name of activityEvents) window.removeEventListener(name, active);
      window.clearInterval(timer);
    };
  }, [enabled]);
}
