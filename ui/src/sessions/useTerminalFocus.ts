import type { Terminal } from "@xterm/xterm";
import { useEffect, type RefObject } from "react";

// The terminal takes the keyboard whenever its tab shows a connected session.
export function useTerminalFocus(term: RefObject<Terminal | null>, wanted: boolean): void {
  useEffect(() => {
    if (!wanted) return;
    const frame = requestAnimationFrame(() => term.current?.focus());
    return () => cancelAnimationFrame(frame);
  }, [term, wanted]);
}
