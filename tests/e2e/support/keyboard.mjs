// Real X key events (xdotool) on a program's display, and the tab they leave shown.
import { execFileSync } from "node:child_process";
import { viewableWindows } from "./program.mjs";

// For a started program: xdotool on its display (keys go to the window that has the X focus), its
// main window (the largest mapped one) and giving that window the X focus.
export function keyboardOf(program) {
  const xdotool = (...args) => execFileSync("xdotool", args, { env: program.env });
  const mainWindow = () =>
    viewableWindows(program.display).sort((a, b) => b.width * b.height - a.width * a.height)[0];
  const focusMain = () => xdotool("windowfocus", "--sync", mainWindow().id);
  return { xdotool, mainWindow, focusMain };
}

// The text of the selected tab of the session strip, null without one.
export const activeTab = (browser) =>
  browser.execute(
    () => document.querySelector('[role="tab"][aria-selected="true"]')?.textContent ?? null,
  );

// xev's report as events: kind, keysym or button, root position.
export function xevEvents(text) {
  return text
    .split("\n\n")
    .map((block) => {
      const kind = /^(KeyPress|KeyRelease|ButtonPress|ButtonRelease) event/m.exec(block)?.[1];
      if (!kind) return null;
      const detail = /keysym (0x[0-9a-f]+)/.exec(block)?.[1] ?? /button (\d+)/.exec(block)?.[1];
      const [, x, y] = /root:\((-?\d+),(-?\d+)\)/.exec(block) ?? [];
      return { kind, detail, at: `${x},${y}` };
    })
    .filter(Boolean);
}
