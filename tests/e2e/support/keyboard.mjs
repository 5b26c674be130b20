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

// A real click (xdotool) at the middle of a page element, at any window and text scale: the page
// fills the main window, whose width in the screen's pixels gives the scale.
export async function clickAt(program, element) {
  const keys = keyboardOf(program);
  const window = keys.mainWindow();
  const { x, y } = await program.browser.execute(
    (target, width) => {
      const box = target.getBoundingClientRect();
      const scale = width / document.documentElement.clientWidth;
      return {
        x: Math.round((box.x + box.width / 2) * scale),
        y: Math.round((box.y + box.height / 2) * scale),
      };
    },
    element,
    window.width,
  );
  keys.xdotool("mousemove", "--window", window.id, String(x), String(y), "click", "1");
}

// Opens the command palette, types the query, waits until the item named by `name` is highlighted,
// and then presses Enter followed, in the same run of xdotool, by `after` (xdotool arguments: what a
// user types right after Enter). The palette opens with Ctrl+K, or with `click` by a real click on
// the title bar's search button, as a user opens it while a device page or a picture has the keys.
export async function runFromPalette(
  program,
  query,
  after = [],
  { name = query, click = false } = {},
) {
  const { browser } = program;
  const keys = keyboardOf(program);
  const palette = () =>
    browser.execute(() => document.querySelector('input[role="combobox"]')?.value ?? null);
  keys.focusMain();
  if (click) {
    const search = await browser.execute(() =>
      [...document.querySelectorAll("button")].find((b) =>
        b.textContent.includes("Verbindung suchen oder Befehl"),
      ),
    );
    await clickAt(program, search);
  } else keys.xdotool("key", "ctrl+k");
  await waitFor(async () => (await palette()) !== null, { what: "the palette" });
  keys.xdotool("type", query);
  await waitFor(async () => (await palette()) === query, { what: `the query ${query}` });
  await waitFor(
    () =>
      browser.execute((label) => {
        const input = document.querySelector('input[role="combobox"]');
        const option = document.getElementById(input?.getAttribute("aria-activedescendant") ?? "");
        return option?.textContent.includes(label) ?? false;
      }, name),
    { what: `${name} highlighted` },
  );
  keys.xdotool("key", "Return", ...after);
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

// The program's largest shown window, found by its process (a window manager adds frames).
export function largestProgramWindow(program) {
  const xdotool = (...args) =>
    execFileSync("xdotool", args, { env: program.env, encoding: "utf8" }).trim();
  const ids = xdotool("search", "--onlyvisible", "--pid", String(program.programPid())).split("\n");
  const area = (id) => {
    const info = execFileSync("xwininfo", ["-id", id], { env: program.env, encoding: "utf8" });
    return Number(/Width: (\d+)/.exec(info)[1]) * Number(/Height: (\d+)/.exec(info)[1]);
  };
  return ids.sort((a, b) => area(b) - area(a))[0];
}

// Clicks the shown Remote Desktop picture away from the served window and types F12 (X keys) until
// the served display's log `served` has it.
export async function clickIntoPicture(program, served) {
  const window = largestProgramWindow(program);
  const point = await program.browser.execute(() => {
    const r = document
      .querySelector('[data-session-host][aria-hidden="false"]')
      .getBoundingClientRect();
    return { x: Math.round(r.x + r.width * 0.75), y: Math.round(r.y + r.height * 0.75) };
  });
  const at = served.mark();
  const xdotool = (...args) => execFileSync("xdotool", args, { env: program.env });
  await waitFor(
    () => {
      xdotool("mousemove", "--window", window, String(point.x), String(point.y), "click", "1");
      xdotool("key", "F12");
      return served.since(at).includes("KeyRelease 0xffc9");
    },
    { what: "the picture taking keys", timeout: 30000, interval: 1000 },
  );
}
