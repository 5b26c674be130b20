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
