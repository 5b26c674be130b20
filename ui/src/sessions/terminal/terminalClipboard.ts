import type { Terminal } from "@xterm/xterm";
import { readClipboardText, type ClipboardSelection } from "../../bridge/clipboard";

export async function pasteInto(
  term: Terminal,
  selection: ClipboardSelection = "clipboard",
): Promise<void> {
  const text = await readClipboardText(selection).catch(() => "");
  if (text) term.paste(text);
}

export function copySelection(term: Terminal): void {
  void navigator.clipboard.writeText(term.getSelection()).catch(() => {});
}
