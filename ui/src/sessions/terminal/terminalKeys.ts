import type { Terminal } from "@xterm/xterm";
import { copySelection, pasteInto } from "./terminalClipboard";

// The frame's own shortcuts and the copy and paste keys never reach the remote side. The keys this
// view handles also keep the web view's own action (its paste would paste a second time).
export function terminalKeyHandler(term: Terminal) {
  return (event: KeyboardEvent): boolean => {
    if (event.type !== "keydown") return true;
    if (event.ctrlKey && event.shiftKey && event.code === "KeyC") {
      event.preventDefault();
      if (term.hasSelection()) copySelection(term);
      return false;
    }
    const pasteKey =
      (event.ctrlKey && event.shiftKey && event.code === "KeyV") ||
      (event.shiftKey && !event.ctrlKey && !event.altKey && event.key === "Insert");
    if (pasteKey) {
      event.preventDefault();
      void pasteInto(term);
      return false;
    }
    if (event.ctrlKey && (event.key === "k" || event.code === "Tab")) return false;
    return true;
  };
}
