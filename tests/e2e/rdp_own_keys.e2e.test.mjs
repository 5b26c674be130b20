// Real X keys (xdotool) in the real window against FreeRDP's shadow server, whose display logs the
// keys it gets (xev): Ctrl+Alt+Right and Ctrl+Alt+Left take the keyboard back from the picture and
// Ctrl+Alt+Pause switches full screen, also on a desktop that binds those keys on the root window —
// first a key daemon of the test's own holding passive grabs of all three, then Openbox with its stock
// configuration, which switches workspaces with Ctrl+Alt+Left and Right.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { once } from "node:events";
import path from "node:path";
import { spawnPeer } from "./support/peer.mjs";
import {
  clickIntoPicture,
  keysOfConnectedPicture,
  markerOrArrowPresses,
} from "./support/keyboard.mjs";
import { programPath, startProgram, shownWindowsNamed, waitFor } from "./support/program.mjs";
import { row } from "./support/inventory.mjs";
import { setUpShadowInventory, startShadowServer } from "./support/rdpd.mjs";

const width = 800;
const height = 600;
const grabber = path.join(path.dirname(programPath), "vantorel-root-key-grab");
let shadow;
let program;
const children = [];

before(async () => {
  shadow = await startShadowServer({ width, height, colour: "#3366cc", block: "#ff8800" });
  program = await startProgram();
  await setUpShadowInventory(program.browser, shadow);
});
after(async () => {
  for (const child of children.reverse()) child.kill("SIGTERM");
  await program?.stop();
  await shadow?.stop();
});

const xdotool = (...args) =>
  execFileSync("xdotool", args, { env: program.env, encoding: "utf8" }).trim();

// Starts a peer on the program's display and resolves once it printed `line`.
function startOnDisplay(command, args, line) {
  const child = spawnPeer(command, args, { env: program.env, stdio: ["pipe", "pipe", "ignore"] });
  children.push(child);
  let out = "";
  child.stdout.on("data", (chunk) => (out += chunk));
  const ready = line
    ? waitFor(() => out.includes(line), { what: `${command} to be ready`, timeout: 30000 })
    : Promise.resolve();
  return { child, output: () => out, ready };
}

// The served display's key log and the keys the page saw, from the connect on.
let served;
let pageKeys;
const keysSince = (at) => served.since(at);

async function connectPicture() {
  const { browser } = program;
  await (await row(browser, "Leitstand")).doubleClick();
  const question = await waitFor(
    () => shownWindowsNamed(program, "Remotedesktop: Serverzertifikat prüfen")[0] ?? null,
    { what: "the certificate question", timeout: 30000 },
  );
  // "Abbrechen" has the focus, "Verbinden" is the next button.
  xdotool("windowfocus", "--sync", question, "key", "Tab", "Return");
  ({ served, pageKeys } = await keysOfConnectedPicture(browser, shadow.display, children));
}

// Clicks the picture away from the served window and types F12 until the server has it.
const focusPicture = () => clickIntoPicture(program, served);

// Holds Ctrl and Alt at a person's pace (each held once the server has it), presses the key, lets
// go of all.
async function chord(key) {
  const at = served.mark();
  xdotool("keydown", "ctrl");
  await waitFor(() => keysSince(at).includes("KeyPress 0xffe3"), { what: "Ctrl on the server" });
  xdotool("keydown", "alt");
  await waitFor(() => keysSince(at).includes("KeyPress 0xffe9"), { what: "Alt on the server" });
  xdotool("key", key, "keyup", "alt", "keyup", "ctrl");
}

const marker = "zuruck";
// After the chord the page has the keyboard: the marker typed next reaches the page, and none of its
// letters (nor the chord's key) the server.
async function keyboardBackInPage(key, grabbed) {
  await focusPicture();
  const at = served.mark();
  const seen = (await pageKeys()).length;
  await chord(key);
  xdotool("type", marker);
  await waitFor(async () => (await pageKeys()).slice(seen).join("").includes(marker), {
    what: `the marker in the page after Ctrl+Alt+${key}`,
  }).catch((error) => {
    throw new Error(`${error.message}; the server got ${keysSince(at).join(", ")}; ${grabbed()}`);
  });
  const server = keysSince(at).filter((event) => event.startsWith("KeyPress"));
  assert.deepEqual(markerOrArrowPresses(server, marker), [], server.join(", "));
}

const fullscreen = () =>
  program.browser.execute(() => document.querySelector("[data-fullscreen-strip]") !== null);

// Ctrl+Alt+Pause switches full screen on and, where a window manager makes the window full screen,
// off again; without one the window never is, so the page's own button leaves it.
async function pauseTogglesFullscreen(grabbed, { leaveByPause }) {
  for (const wanted of leaveByPause ? [true, false] : [true]) {
    await focusPicture();
    await chord("Pause");
    await waitFor(async () => (await fullscreen()) === wanted, {
      what: wanted ? "full screen" : "the window again",
    }).catch((error) => {
      throw new Error(`${error.message}; ${grabbed()}`);
    });
  }
  if (leaveByPause) return;
  // The strip's buttons show once the pointer is over it.
  await program.browser.execute(() =>
    document
      .querySelector("[data-fullscreen-strip]")
      .dispatchEvent(new PointerEvent("pointerover", { bubbles: true })),
  );
  await waitFor(
    () =>
      program.browser.execute(() => {
        const leave = document.querySelector('button[aria-label="Vollbild beenden"]');
        leave?.click();
        return leave !== null;
      }),
    { what: "the strip's button" },
  );
  await waitFor(async () => !(await fullscreen()), { what: "the window again" });
}

test("with a key daemon's passive grabs of Ctrl+Alt+Left, Right and Pause, the picture's own keys still reach the program", async () => {
  await connectPicture();
  const daemon = startOnDisplay(grabber, [], "\n");
  // Its grabs go with it, before the window manager's test.
  const ended = once(daemon.child, "exit");
  try {
    await daemon.ready;
    assert.match(daemon.output(), /^ready/, "the grabs did not stand");
    const grabbed = () => `the daemon got: ${JSON.stringify(daemon.output())}`;
    await keyboardBackInPage("Right", grabbed);
    await keyboardBackInPage("Left", grabbed);
    await pauseTogglesFullscreen(grabbed, { leaveByPause: false });
    assert.equal(daemon.output(), "ready\n");
  } finally {
    daemon.child.kill("SIGTERM");
    await ended;
  }
});

test("under Openbox with its stock bindings, Ctrl+Alt+Left and Right take the keyboard back without switching workspaces", async () => {
  startOnDisplay("openbox", ["--config-file", "/etc/xdg/openbox/rc.xml"]);
  await waitFor(
    () => {
      try {
        return Number(xdotool("get_num_desktops")) > 1;
      } catch {
        return false;
      }
    },
    { what: "Openbox to manage the display", timeout: 30000 },
  );
  const desktop = () => `on workspace ${xdotool("get_desktop")}`;
  await keyboardBackInPage("Right", desktop);
  assert.equal(xdotool("get_desktop"), "0");
  await keyboardBackInPage("Left", desktop);
  assert.equal(xdotool("get_desktop"), "0");
  await pauseTogglesFullscreen(desktop, { leaveByPause: true });
});
