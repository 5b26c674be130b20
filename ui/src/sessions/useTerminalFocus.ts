import type { Terminal } from "@xterm/xterm";
import { useEffect, type RefObject } from "react";

// The terminals that take input now, by connection id.
const takers = new Map<string, () => void>();

// The terminal takes the keyboard whenever its tab shows a connected session.
export function useTerminalFocus(
  connectionId: string,
  term: RefObject<Terminal | null>,
  connected: boolean,
  visible: boolean,
): void {
  useEffect(() => {
    if (!connected) return;
    const take = () => term.current?.focus();
    takers.set(connectionId, take);
    return () => {
      if (takers.get(connectionId) === take) takers.delete(connectionId);
    };
  }, [connectionId, term, connected]);
  useEffect(() => {
    if (!connected || !visible) return;
    const frame = requestAnimationFrame(() => term.current?.focus());
    return () => cancelAnimationFrame(frame);
  }, [term, connected, visible]);
}

// Gives the keyboard at once to the shown session of the connection: to its terminal when that takes
// input, else to the session's host, where keys typed before the terminal is ready reach no tab.
export function focusShownSession(connectionId: string): void {
  const take = takers.get(connectionId);
  if (take) {
    take();
    return;
  }
  const host = [...document.querySelectorAll<HTMLElement>("[data-session-host]")].find(
    (element) => element.dataset.sessionHost === connectionId,
  );
  host?.focus({ preventScroll: true });
}
