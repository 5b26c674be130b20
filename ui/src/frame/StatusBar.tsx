import { Lock, LockOpen } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import { AppCommands } from "../commands/appCommands";
import { StateDot } from "../components/StateDot";
import { Tooltip } from "../components/ui/tooltip";
import { protocolLabel } from "../lib/protocols";
import { sessionStateLabel, useSessionStore } from "../stores/sessionStore";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import { useVaultStore } from "../stores/vaultStore";
import { connectionStatusLine, sessionSummary } from "./statusSummary";

export function StatusBar() {
  const records = useSessionStore(useShallow((s) => Object.values(s.sessions)));
  const unlocked = useVaultStore((s) => s.unlocked);
  const selected = useUiStore((s) => s.selected);
  // The tree store keeps its lists while the vault is locked; none of it may show then.
  const connection = useTreeStore((s) =>
    unlocked && selected?.kind === "connection"
      ? s.connections.find((c) => c.id === selected.id)
      : undefined,
  );
  const state = useSessionStore((s) => (connection ? s.sessions[connection.id]?.state : undefined));
  const summary = sessionSummary(records);
  return (
    <footer className="flex h-7 shrink-0 items-center gap-4 border-t border-line bg-surface px-3 text-[11.5px] text-fg-muted">
      <span className="flex items-center gap-1.5">
        <StateDot state={summary.connected ? "connected" : "disconnected"} />
        <span data-status-sessions>{summary.text}</span>
      </span>
      <Tooltip content="Tresor sperren (Strg+L)" side="top">
        <button
          type="button"
          onClick={() => void AppCommands.lockVault()}
          className="flex items-center gap-1 rounded px-1.5 py-0.5 hover:bg-hover hover:text-fg"
        >
          {unlocked ? (
            <LockOpen aria-hidden="true" className="size-3.5" />
          ) : (
            <Lock aria-hidden="true" className="size-3.5" />
          )}
          {`Tresor ${unlocked ? "entsperrt" : "gesperrt"}`}
        </button>
      </Tooltip>
      <span className="min-w-0 flex-1 truncate text-right">
        {connection &&
          connectionStatusLine(
            connection,
            protocolLabel[connection.protocol],
            state ? sessionStateLabel[state] : undefined,
          )}
      </span>
    </footer>
  );
}
