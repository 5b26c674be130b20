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
import { keysOfConnectedPicture, markerOrArrowPresses } from "./support/keyboard.mjs";
import { inPage, programPath, startProgram, waitFor } from "./support/program.mjs";
import { row } from "./support/inventory.mjs";
import { setUpShadowInventory, startShadowServer } from "./support/rdpd.mjs";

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

// The test's keyboard: each line it is given, once the compositor has taken it.
let keyboard;
async function keys(...lines) {
  for (const line of lines) {
    const seen = keyboard.output().length;
    keyboard.child.stdin.write(`${line}\n`);
    await waitFor(() => keyboard.output().slice(seen).includes("\n"), { what: `"${line}"` });
    assert.equal(keyboard.output().slice(seen), "ok\n");
  }
}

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
  const child = spawnPeer(typist, [], { env: program.env, stdio: ["pipe", "pipe", "ignore"] });
  children.push(child);
  let out = "";
  child.stdout.on("data", (chunk) => (out += chunk));
  keyboard = { child, output: () => out.replace(/^ready\n/, "") };
  await waitFor(() => out.includes("\n"), { what: "the test's keyboard" });
  assert.equal(out, "ready\n");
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
const keysSince = (at) => served.since(at);

async function connectPicture() {
  const { browser } = program;
  // The picture's session id, to give it the keyboard again as showing its tab does.
  await browser.execute(() =>
    window.__VANTOREL_IPC__.listen("rdp://event", (event) => {
      window.__rdpView = event.payload.sessionId;
    }),
  );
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

// Gives the picture the keyboard and types F12 until the server has it.
async function focusPicture() {
  const view = await program.browser.execute(() => window.__rdpView);
  assert.ok(view, "the page opened no picture");
  const at = served.mark();
  await waitFor(
    async () => {
      await inPage(program.browser, (ipc, id) => ipc.invoke("rdp_focus", { sessionId: id }), view);
      await keys("press F12", "release F12");
      return keysSince(at).includes("KeyRelease 0xffc9");
    },
    { what: "the picture taking keys", timeout: 30000, interval: 1000 },
  );
}

// Holds Ctrl and Alt at a person's pace (each held once the server has it), presses the key, lets
// go of all.
async function chord(key) {
  const at = served.mark();
  await keys("press Control_L");
  await waitFor(() => keysSince(at).includes("KeyPress 0xffe3"), { what: "Ctrl on the server" });
  await keys("press Alt_L");
  await waitFor(() => keysSince(at).includes("KeyPress 0xffe9"), { what: "Alt on the server" });
  await keys(`press ${key}`, `release ${key}`, "release Alt_L", "release Control_L");
}

const marker = "zuruck";

test("under sway binding Ctrl+Alt+Left and Right to workspaces, they take the keyboard back from the picture and the workspace stays", async () => {
  await connectPicture();
  assert.equal(focusedWorkspace(), "1");
  for (const key of ["Right", "Left"]) {
    await focusPicture();
    const at = served.mark();
    const seen = (await pageKeys()).length;
    await chord(key);
    await keys(`type ${marker}`);
    await waitFor(async () => (await pageKeys()).slice(seen).join("").includes(marker), {
      what: `the marker in the page after Ctrl+Alt+${key}`,
    }).catch((error) => {
      throw new Error(
        `${error.message}; the server got ${keysSince(at).join(", ")}; on workspace ${focusedWorkspace()}`,
      );
    });
    assert.equal(focusedWorkspace(), "1", `Ctrl+Alt+${key} switched the workspace`);
    const server = keysSince(at).filter((event) => event.startsWith("KeyPress"));
    assert.deepEqual(markerOrArrowPresses(server, marker), [], server.join(", "));
  }
});

const fullscreen = () =>
  program.browser.execute(() => document.querySelector("[data-fullscreen-strip]") !== null);

test("under sway binding Ctrl+Alt+Pause to a workspace, it switches full screen on and off and the workspace stays", async () => {
  for (const wanted of [true, false]) {
    await focusPicture();
    await chord("Pause");
    await waitFor(async () => (await fullscreen()) === wanted, {
      what: wanted ? "full screen" : "the window again",
    }).catch((error) => {
      throw new Error(`${error.message}; on workspace ${focusedWorkspace()}`);
    });
    assert.equal(focusedWorkspace(), "1", "Ctrl+Alt+Pause switched the workspace");
  }
});
