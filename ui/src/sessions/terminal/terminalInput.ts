import type { Terminal } from "@xterm/xterm";
import { readsPrimarySelection } from "../../bridge/clipboard";
import { invokeCommand } from "../../bridge/invokeCommand";
import { pasteInto } from "./terminalClipboard";

// Sends what is typed and pasted to the session; answers the undo.
export function forwardInput(element: HTMLElement, term: Terminal, sessionId: string): () => void {
  const send = (data: string) =>
    void invokeCommand("term_write", { sessionId, data }).catch(() => {});
  const inputs = [term.onData(send), term.onBinary(send)];
  // The middle button pastes the primary selection, read by the shell like the clipboard; the web
  // view's own paste of it is kept from pasting again. A program that takes the mouse gets it.
  const middlePaste = (event: MouseEvent) => {
    if (event.button !== 1 || !readsPrimarySelection()) return;
    if (term.modes.mouseTrackingMode !== "none") return;
    event.preventDefault();
    if (event.type === "mouseup") void pasteInto(term, "primary");
  };
  element.addEventListener("mouseup", middlePaste);
  element.addEventListener("auxclick", middlePaste);
  return () => {
    inputs.forEach((s) => s.dispose());
    element.removeEventListener("mouseup", middlePaste);
    element.removeEventListener("auxclick", middlePaste);
  };
}
