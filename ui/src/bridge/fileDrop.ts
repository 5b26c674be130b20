import type { VantorelFileDrop } from "../shell/ipc-global";
import type { Unlisten } from "./events";
import { shell } from "./shell";

export type FileDrop = VantorelFileDrop;

// Files dropped from the file manager; a plain browser reports none.
export function onWebviewDrop(handler: (drop: FileDrop) => void): Unlisten {
  return shell ? shell.onFileDrop(handler) : () => {};
}
