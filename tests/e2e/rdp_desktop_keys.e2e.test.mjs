// Which of a desktop's Ctrl+Alt keys a Remote Desktop picture leaves to the desktop, for each
// keyboardHook value, under Openbox with bindings of the test's own: Ctrl+Alt+L runs a command (the
// lock key of KDE, Xfce and Cinnamon), Ctrl+Alt+Left switches the workspace and runs one, nothing binds
// Ctrl+Alt+K. Real X keys (xdotool) in the real window against FreeRDP's shadow server, whose display
// logs the keys it gets (xev); the desktop's commands write a log of their own.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { spawnPeer } from "./support/peer.mjs";
import { clickIntoPicture, logRootEvents, recordPageKeys } from "./support/keyboard.mjs";
import { startProgram, shownWindowsNamed, waitFor } from "./support/program.mjs";
import { row, saveRdpConnection, setUpInventory } from "./support/inventory.mjs";
import { startShadowServer } from "./support/rdpd.mjs";

const width = 800;
const height = 600;
// keyboardHook as the connection editor stores it, and where the picture is when the keys are typed.
const cases = [
  { hook: "0", fullscreen: false, desktopKeeps: true },
  { hook: "1", fullscreen: false, desktopKeeps: false },
  { hook: "2", fullscreen: false, desktopKeeps: true },
  { hook: "2", fullscreen: true, desktopKeeps: false },
];
const connectionName = (hook) => `Leitstand ${hook}`;

let shadow;
let program;
let scratch;
let served;
let pageKeys;
const children = [];

before(async () => {
  scratch = mkdtempSync(path.join(tmpdir(), "vantorel-desktop-keys-"));
  shadow = await startShadowServer({ width, height, colour: "#3366cc", block: "#ff8800" });
  program = await startProgram();
  await setUpInventory(program.browser, "Nordlicht-2026", async (save) => {
    const tenant = await save.tenant({ name: "Nordwerk" });
    for (const hook of ["0", "1", "2"]) {
      await saveRdpConnection(save, {
        tenantId: tenant.id,
        name: connectionName(hook),
        account: `Konto ${hook}`,
        port: shadow.port,
        width,
        height,
        settings: { keyboardHook: hook },
      });
    }
  });
  served = logRootEvents(shadow.display, children);
  pageKeys = await recordPageKeys(program.browser);
});
after(async () => {
  for (const child of children.reverse()) child.kill("SIGTERM");
  await program?.stop();
  await shadow?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

const xdotool = (...args) =>
  execFileSync("xdotool", args, { env: program.env, encoding: "utf8" }).trim();

// What the desktop's bindings ran, one word a line.
const desktopLog = () => path.join(scratch, "desktop.log");
const desktopRan = () =>
  existsSync(desktopLog()) ? readFileSync(desktopLog(), "utf8").split("\n").filter(Boolean) : [];

// Openbox with nothing bound but the test's two keys and four workspaces.
async function startOpenbox() {
  const run = (word) =>
    `<action name="Execute"><command>sh -c 'echo ${word} &gt;&gt; "${desktopLog()}"'</command></action>`;
  const config = path.join(scratch, "rc.xml");
  writeFileSync(
    config,
    `<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <desktops><number>4</number></desktops>
  <keyboard>
    <keybind key="C-A-l">${run("lock")}</keybind>
    <keybind key="C-A-Left"><action name="GoToDesktop"><to>2</to></action>${run("left")}</keybind>
  </keyboard>
</openbox_config>
`,
  );
  children.push(
    spawnPeer("openbox", ["--config-file", config], { env: program.env, stdio: "ignore" }),
  );
  await waitFor(
    () => {
      try {
        return Number(xdotool("get_num_desktops")) === 4;
      } catch {
        return false;
      }
    },
    { what: "Openbox to manage the display", timeout: 30000 },
  );
}

const pictureShown = () =>
  program.browser.execute(() => document.documentElement.classList.contains("native-hole"));

// Opens the connection; the certificate question comes with the first connect only.
async function connect(name) {
  await (await row(program.browser, name)).doubleClick();
  await waitFor(
    async () => {
      const question = shownWindowsNamed(program, "Remotedesktop: Serverzertifikat prüfen")[0];
      // "Abbrechen" has the focus, "Verbinden" is the next button.
      if (question) xdotool("windowfocus", "--sync", question, "key", "Tab", "Return");
      return pictureShown();
    },
    { what: `the picture of ${name}`, timeout: 30000, interval: 500 },
  );
}

async function disconnect(name) {
  await program.browser.execute((label) => {
    document.querySelector(`button[aria-label="${label}"]`).click();
  }, `„${name}“ trennen`);
  await waitFor(async () => !(await pictureShown()), { what: `${name} to close` });
}

// Clicks the picture away from the served window and types F12 until the server has it.
const focusPicture = () => clickIntoPicture(program, served);

// Waits until the server has F12 typed now: every key typed before it has been dealt with.
async function settled() {
  const at = served.mark();
  xdotool("key", "F12");
  await waitFor(() => served.since(at).includes("KeyRelease 0xffc9"), {
    what: "F12 on the server",
  });
}

// Holds Ctrl and Alt at a person's pace (each held once the server has it), then for each step
// presses its key or waits for it, lets go of both; the server's log mark from before.
async function chord(...steps) {
  const at = served.mark();
  xdotool("keydown", "ctrl");
  await waitFor(() => served.since(at).includes("KeyPress 0xffe3"), { what: "Ctrl on the server" });
  xdotool("keydown", "alt");
  await waitFor(() => served.since(at).includes("KeyPress 0xffe9"), { what: "Alt on the server" });
  for (const step of steps) {
    if (typeof step === "string") xdotool("key", step);
    else await step();
  }
  xdotool("keyup", "alt", "keyup", "ctrl");
  return at;
}
const pressesSince = (at) => served.since(at).filter((line) => line.startsWith("KeyPress"));

const inFullscreen = () =>
  program.browser.execute(() => document.querySelector("[data-fullscreen-strip]") !== null);

async function switchFullscreen(wanted) {
  await chord("Pause");
  await waitFor(async () => (await inFullscreen()) === wanted, {
    what: wanted ? "full screen" : "the window again",
  });
  await focusPicture();
}

// Ctrl+Alt+L: the desktop's lock command runs and the server never sees the L, or the other way
// round. Ctrl+Alt+K, bound by nobody, reaches the server either way.
async function desktopKeys({ desktopKeeps }) {
  const ranBefore = desktopRan().length;
  const at = await chord("l");
  // Where the desktop should run it, its command is waited for; the table says whether it came.
  if (desktopKeeps)
    await waitFor(() => desktopRan().length > ranBefore, {
      what: "the desktop's lock command",
    }).catch(() => {});
  await settled();
  const ran = desktopRan().slice(ranBefore);
  const gotL = pressesSince(at).includes("KeyPress 0x6c");
  const unbound = await chord("k");
  const serverGotK = await waitFor(() => served.since(unbound).includes("KeyRelease 0x6b"), {
    what: "the unbound Ctrl+Alt+K on the server",
  }).catch(() => false);
  return { lockRan: ran.includes("lock"), serverGotL: gotL, serverGotK };
}

// Ctrl+Alt+Left, the program's own key, with `first` typed before it while Ctrl and Alt stay held:
// the page has the keyboard after it (the marker typed next reaches the page, not the server), and
// the desktop's binding of it did not run.
async function ownKeyReachesProgram(...first) {
  const marker = "zuruck";
  const ranBefore = desktopRan().length;
  const seen = (await pageKeys()).length;
  const at = await chord(...first, "Left");
  xdotool("type", marker);
  const pageGotMarker = await waitFor(
    async () => (await pageKeys()).slice(seen).join("").includes(marker),
    { what: "the marker in the page after Ctrl+Alt+Left" },
  ).catch(() => false);
  const letters = [...marker].map((c) => `KeyPress 0x${c.charCodeAt(0).toString(16)}`);
  const workspace = xdotool("get_desktop");
  // Back to the program's workspace, so that the cases after this one still run.
  if (workspace !== "0") xdotool("set_desktop", "0");
  return {
    leftRan: desktopRan().slice(ranBefore).includes("left"),
    workspace,
    pageGotMarker,
    serverGotMarker: pressesSince(at).some((line) => letters.includes(line)),
  };
}

// L typed under Ctrl and Alt, waited for where it should have gone.
const lockKeyDealtWith = (desktopKeeps) => [
  "l",
  async () => {
    const ranBefore = desktopRan().length;
    const at = served.mark();
    await waitFor(
      () =>
        desktopKeeps
          ? desktopRan().length > ranBefore
          : served.since(at).includes("KeyRelease 0x6c"),
      { what: "Ctrl+Alt+L where it belongs" },
    ).catch(() => {});
  },
];

// One row of the table: the fields of a measurement under a name.
const flat = (name, fields) =>
  Object.fromEntries(Object.entries(fields).map(([key, value]) => [`${name}: ${key}`, value]));

test("each keyboardHook value sends the desktop's Ctrl+Alt keys where it says, while the program keeps its own", async () => {
  await startOpenbox();
  const seen = [];
  const wanted = [];
  for (const { hook, fullscreen, desktopKeeps } of cases) {
    const name = connectionName(hook);
    await connect(name);
    await focusPicture();
    if (fullscreen) await switchFullscreen(true);
    const keys = await desktopKeys({ desktopKeeps });
    if (fullscreen) await switchFullscreen(false);
    const own = await ownKeyReachesProgram();
    await focusPicture();
    const ownAfterL = await ownKeyReachesProgram(...lockKeyDealtWith(desktopKeeps));
    await disconnect(name);
    const where = `keyboardHook ${hook}${fullscreen ? " in full screen" : ""}`;
    seen.push({ where, ...keys, ...flat("Left", own), ...flat("L then Left", ownAfterL) });
    const programHasIt = {
      leftRan: false,
      workspace: "0",
      pageGotMarker: true,
      serverGotMarker: false,
    };
    wanted.push({
      where,
      lockRan: desktopKeeps,
      serverGotL: !desktopKeeps,
      serverGotK: true,
      ...flat("Left", programHasIt),
      ...flat("L then Left", programHasIt),
    });
  }
  assert.deepEqual(seen, wanted);
});
