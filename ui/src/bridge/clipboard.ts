import { shell } from "./shell";

export type ClipboardSelection = "clipboard" | "primary";

// The desktop's clipboard text, whichever program owns it. The page's own reading gives "" for text
// that another program holds in this web view, so the shell reads it; the page reads it only where
// the shell cannot (the browser preview). Rejects when neither can.
export async function readClipboardText(
  selection: ClipboardSelection = "clipboard",
): Promise<string> {
  if (shell?.clipboard) {
    try {
      return (await shell.clipboard.readText(selection)) ?? "";
    } catch {
      // The page's own reading below.
    }
  }
  if (selection === "primary") return "";
  return navigator.clipboard.readText();
}

// Whether the primary selection can be read for a middle-button paste; else the web view's own
// paste is left to do it.
export const readsPrimarySelection = (): boolean => shell?.clipboard !== undefined;
