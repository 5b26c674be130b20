// The keys of a file list, each naming what it does; the first binding that matches wins, so a key
// with a modifier comes before the same key without.
export type FileListCommand =
  | "next"
  | "previous"
  | "first"
  | "last"
  | "open"
  | "parent"
  | "back"
  | "forward"
  | "delete"
  | "rename"
  | "send"
  | "newFolder"
  | "selectAll"
  | "refresh";

export interface KeyPress {
  key: string;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

const withCtrl = (event: KeyPress, letter: string) =>
  (event.ctrlKey || event.metaKey) && event.key.toLowerCase() === letter;

const bindings: ReadonlyArray<readonly [FileListCommand, (event: KeyPress) => boolean]> = [
  ["next", (e) => e.key === "ArrowDown" && !e.altKey],
  ["parent", (e) => e.key === "ArrowUp" && e.altKey],
  ["previous", (e) => e.key === "ArrowUp"],
  ["first", (e) => e.key === "Home"],
  ["last", (e) => e.key === "End"],
  ["open", (e) => e.key === "Enter"],
  ["parent", (e) => e.key === "Backspace"],
  ["back", (e) => e.key === "ArrowLeft" && e.altKey],
  ["forward", (e) => e.key === "ArrowRight" && e.altKey],
  ["delete", (e) => e.key === "Delete"],
  ["rename", (e) => e.key === "F2"],
  ["send", (e) => e.key === "F5" && !e.ctrlKey],
  ["newFolder", (e) => e.key === "F7"],
  ["selectAll", (e) => withCtrl(e, "a")],
  ["refresh", (e) => withCtrl(e, "r")],
];

export function fileListCommand(event: KeyPress): FileListCommand | null {
  return bindings.find(([, matches]) => matches(event))?.[0] ?? null;
}
