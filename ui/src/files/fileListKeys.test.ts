import { describe, expect, it } from "vitest";
import { fileListCommand, type FileListCommand, type KeyPress } from "./fileListKeys";

const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key,
  altKey: false,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  ...mods,
});

describe("fileListCommand", () => {
  it.each<[string, KeyPress, FileListCommand | null]>([
    ["Shift+Down extends downwards", press("ArrowDown", { shiftKey: true }), "next"],
    ["Alt+Down is no key of the list", press("ArrowDown", { altKey: true }), null],
    ["Alt+Up goes to the parent folder", press("ArrowUp", { altKey: true }), "parent"],
    ["Up moves up", press("ArrowUp"), "previous"],
    ["Backspace goes to the parent folder", press("Backspace"), "parent"],
    ["Alt+Left goes back", press("ArrowLeft", { altKey: true }), "back"],
    ["Left alone does nothing", press("ArrowLeft"), null],
    ["Alt+Right goes forward", press("ArrowRight", { altKey: true }), "forward"],
    ["F5 sends", press("F5"), "send"],
    ["Ctrl+F5 does not send", press("F5", { ctrlKey: true }), null],
    ["Ctrl+Shift+A selects all", press("A", { ctrlKey: true, shiftKey: true }), "selectAll"],
    ["Meta+R refreshes", press("r", { metaKey: true }), "refresh"],
    ["a letter alone is typed", press("a"), null],
  ])("%s", (_, event, expected) => {
    expect(fileListCommand(event)).toBe(expected);
  });
});
