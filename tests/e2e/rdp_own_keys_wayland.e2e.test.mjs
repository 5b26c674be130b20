// The Remote Desktop picture's own keys on Wayland: the program as a client of sway (headless), whose
// configuration binds Ctrl+Alt+Left, Right and Pause to workspaces as desktops bind them, against
// FreeRDP's shadow server, whose display logs the keys it gets (xev). The keys are typed through the
// compositor by a virtual keyboard of the test's own, so sway sees them before any window, as it
// sees a real keyboard's. Ctrl+Alt+Right and Left take the keyboard back from the picture,
// Ctrl+Alt+Pause switches full screen on and off, and the workspace stays as it was.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { spawnPeer } from "./support/peer.mjs";
import { keysOfConnectedPicture } from "./support/keyboard.mjs";
import { programPath, startProgram, waitFor } from "./support/program.mjs";
import { row } from "./support/inventory.mjs";
import { setUpShadowInventory, startShadowServer } from "./support/rdpd.mjs";
import {
  chord,
  focusPicture,
  ownKeysGiveThePageTheKeyboard,
  rememberPicture,
  startTypist,
} from "./support/typist.mjs";

const width = 800;
const height = 600;
const typist = path.join(path.dirname(programPath), "vantorel-virtual-keyboard");
let shadow;
let program;
let swaySocket;
const children = [];

// sway refuses to run as root; in a user namespace it is an ordinary user that is root outside.
async function startSway(desktop) {
  const runtime = path.join(desktop.home.root, "runtime");
  const config = path.join(desktop.home.root, "sway.conf");
  writeFileSync(
    config,
    [
      "xwayland disable",
      "output HEADLESS-1 mode 1920x1080",
      // The first workspace takes the name of the first binding's.
      "bindsym Mod4+1 workspace number 1",
      "bindsym Ctrl+Mod1+Right workspace number 2",
      "bindsym Ctrl+Mod1+Left workspace number 3",
      "bindsym Ctrl+Mod1+Pause workspace number 4",
      "",
    ].join("\n"),
  );
  const env = { ...process.env, XDG_RUNTIME_DIR: runtime };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const sway = spawnPeer(
    "unshare",
    ["--user", "--map-user=1000", "--map-group=1000", "sway", "--config", config],
    {
      env: {
        ...env,
        WLR_BACKENDS: "headless",
        WLR_LIBINPUT_NO_DEVICES: "1",
        WLR_RENDERER: "pixman",
      },
      stdio: "ignore",
    },
  );
  desktop.children.push(sway);
  await waitFor(
    () => {
      const ipc = readdirSync(runtime).find((name) => /^sway-ipc\..*\.sock$/.test(name));
      swaySocket = ipc && path.join(runtime, ipc);
      return ipc && readdirSync(runtime).some((name) => /^wayland-\d+$/.test(name));
    },
    { what: "sway's sockets", timeout: 30000 },
  );
}

const swaymsg = (...args) =>
  execFileSync("swaymsg", ["--socket", swaySocket, ...args], { encoding: "utf8" });
const focusedWorkspace = () =>
  JSON.parse(swaymsg("-t", "get_workspaces")).find((workspace) => workspace.focused).name;
const windowTitles = () => {
  const titles = [];
  const walk = (node) => {
    if (node.name && (node.type === "con" || node.type === "floating_con")) titles.push(node.name);
    for (const child of [...(node.nodes ?? []), ...(node.floating_nodes ?? [])]) walk(child);
  };
  walk(JSON.parse(swaymsg("-t", "get_tree")));
  return titles;
};

let keys;

before(async () => {
  shadow = await startShadowServer({ width, height, colour: "#3366cc", block: "#ff8800" });
  program = await startProgram({
    prepare: startSway,
    env: (home) => ({
      GDK_BACKEND: "wayland",
      WAYLAND_DISPLAY: readdirSync(path.join(home.root, "runtime")).find((name) =>
        /^wayland-\d+$/.test(name),
      ),
      XDG_RUNTIME_DIR: path.join(home.root, "runtime"),
    }),
  });
  keys = await startTypist(typist, program.env, children);
  await setUpShadowInventory(program.browser, shadow);
});
after(async () => {
  for (const child of children.reverse()) child.kill("SIGTERM");
  await program?.stop();
  await shadow?.stop();
});

// The served display's key log and the keys the page saw, from the connect on.
let served;
let pageKeys;

async function connectPicture() {
  const { browser } = program;
  await rememberPicture(browser);
  await (await row(browser, "Leitstand")).doubleClick();
  const question = "Remotedesktop: Serverzertifikat prüfen";
  await waitFor(() => windowTitles().includes(question), {
    what: "the certificate question",
    timeout: 30000,
  });
  // "Abbrechen" has the focus, "Verbinden" is the next button.
  swaymsg(`[title="^${question}$"] focus`);
  await keys("press Tab", "release Tab", "press Return", "release Return");
  ({ served, pageKeys } = await keysOfConnectedPicture(browser, shadow.display, children));
}

test("under sway binding Ctrl+Alt+Left and Right to workspaces, they take the keyboard back from the picture and the workspace stays", async () => {
  await connectPicture();
  assert.equal(focusedWorkspace(), "1");
  await ownKeysGiveThePageTheKeyboard({
    browser: program.browser,
    keys,
    served,
    pageKeys,
    workspace: focusedWorkspace,
    home: "1",
  });
});

const fullscreen = () =>
  program.browser.execute(() => document.querySelector("[data-fullscreen-strip]") !== null);

test("under sway binding Ctrl+Alt+Pause to a workspace, it switches full screen on and off and the workspace stays", async () => {
  for (const wanted of [true, false]) {
    await focusPicture(program.browser, keys, served);
    await chord(keys, served, "Pause");
    await waitFor(async () => (await fullscreen()) === wanted, {
      what: wanted ? "full screen" : "the window again",
    }).catch((error) => {
      throw new Error(`${error.message}; on workspace ${focusedWorkspace()}`);
    });
    assert.equal(focusedWorkspace(), "1", "Ctrl+Alt+Pause switched the workspace");
  }
});
