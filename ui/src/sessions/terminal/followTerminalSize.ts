import type { FitAddon } from "@xterm/addon-fit";
import type { Terminal } from "@xterm/xterm";
import { invokeCommand } from "../../bridge/invokeCommand";
import { SettledSize } from "./terminalResize";

export interface TerminalSize {
  // The size the opening command gives the session.
  known: (cols: number, rows: number) => void;
  dispose: () => void;
}

// Fits the emulator to its element as that changes and tells the session the size it settles at.
export function followTerminalSize(
  element: HTMLElement,
  term: Terminal,
  fit: FitAddon,
  sessionId: string,
): TerminalSize {
  const size = new SettledSize((cols, rows) => {
    void invokeCommand("term_resize", { sessionId, cols, rows }).catch(() => {});
  });
  const resized = term.onResize(({ cols, rows }) => size.changed(cols, rows));
  const observer = new ResizeObserver(() => {
    if (element.clientWidth > 0 && element.clientHeight > 0) fit.fit();
  });
  observer.observe(element);
  return {
    known: (cols, rows) => size.known(cols, rows),
    dispose: () => {
      observer.disconnect();
      resized.dispose();
      size.dispose();
    },
  };
}
