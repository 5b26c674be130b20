// Real X key events (xdotool) on a program's display, and the tab they leave shown.
import { execFileSync } from "node:child_process";
import { spawnPeer } from "./peer.mjs";
import { viewableWindows, waitFor } from "./program.mjs";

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

// xev's report as "KeyPress 0xffe3" and "ButtonRelease 1" lines.
export const xevLines = (text) => xevEvents(text).map(({ kind, detail }) => `${kind} ${detail}`);

// What a display's root window gets from now on, as xev logs it (keyboard events, and with
// `buttons` the pointer's): the log so far, a mark in it, and the events since a mark as lines. The
// xev joins `children`, which the test ends.
export function logRootEvents(display, children, { buttons = false } = {}) {
  let text = "";
  const kinds = buttons ? ["-event", "keyboard", "-event", "button"] : ["-event", "keyboard"];
  const xev = spawnPeer("xev", ["-root", ...kinds], {
    env: { ...process.env, DISPLAY: display },
    stdio: ["ignore", "pipe", "ignore"],
  });
  children.push(xev);
  xev.stdout.on("data", (chunk) => (text += chunk));
  return {
    text: () => text,
    mark: () => text.length,
    since: (at) => xevLines(text.slice(at)),
  };
}

// The page writes down the key of every keydown it sees from now on; the function returned reads
// that list.
export async function recordPageKeys(browser) {
  await browser.execute(() => {
    window.__keysSeen = [];
    window.addEventListener("keydown", (event) => window.__keysSeen.push(event.key), true);
  });
  return () => browser.execute(() => window.__keysSeen ?? []);
}

// The key presses among `events` that are the letters of `marker` or the arrow keys Right and Left:
// what a served display must not get when the keyboard went back to the page.
export function markerOrArrowPresses(events, marker) {
  const letters = [...marker].map((c) => `KeyPress 0x${c.charCodeAt(0).toString(16)}`);
  return events.filter(
    (event) =>
      letters.includes(event) || event === "KeyPress 0xff53" || event === "KeyPress 0xff51",
  );
}

// Once the page shows a connected Remote Desktop picture: the served display's key log and the
// keys the page sees, from then on.
export async function keysOfConnectedPicture(browser, display, children) {
  await waitFor(
    () => browser.execute(() => document.documentElement.classList.contains("native-hole")),
    { what: "the connected picture", timeout: 30000 },
  );
  return { served: logRootEvents(display, children), pageKeys: await recordPageKeys(browser) };
}

// xdotool's arguments for a double click at (x, y) on the screen, after the pointer rested there for
// `rest` seconds, 80 ms between the clicks.
export const doubleClickAt = (x, y, rest) => [
  "mousemove",
  String(x),
  String(y),
  "sleep",
  rest,
  "click",
  "--repeat",
  "2",
  "--delay",
  "80",
  "1",
];
