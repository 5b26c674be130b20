import type { Terminal } from "@xterm/xterm";

declare global {
  interface Window {
    __VANTOREL_TERMINAL_TEXT__?: (connectionId: string) => string | null;
  }
}

const terminals = new Map<string, Terminal>();

function bufferText(term: Terminal): string {
  const buffer = term.buffer.active;
  const lines: string[] = [];
  for (let row = 0; row < buffer.length; row++)
    lines.push(buffer.getLine(row)?.translateToString(true) ?? "");
  return lines.join("\n");
}

// Under WebDriver automation only: end-to-end tests read what an emulator holds, which the WebGL
// renderer draws onto a canvas. Returns the undo for the view's unmount.
export function exposeTerminal(connectionId: string, term: Terminal): () => void {
  if (!navigator.webdriver) return () => {};
  terminals.set(connectionId, term);
  window.__VANTOREL_TERMINAL_TEXT__ ??= (id) => {
    const shown = terminals.get(id);
    return shown ? bufferText(shown) : null;
  };
  return () => {
    if (terminals.get(connectionId) === term) terminals.delete(connectionId);
  };
}
