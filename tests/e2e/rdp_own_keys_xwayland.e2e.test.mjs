// The Remote Desktop picture's own keys with the program on XWayland under GNOME's compositor
// (mutter, headless), which binds Ctrl+Alt+Left and Right to workspaces and lets an X11 client's
// keyboard grab keep them from it only for windows that ask. The keys are typed through the
// compositor's remote-desktop interface by a keyboard of the test's own, so mutter sees them before
// any window, as it sees a real keyboard's, against FreeRDP's shadow server, whose display logs the
// keys it gets (xev). Ctrl+Alt+Right and Left take the keyboard back from the picture and the
// workspace stays as it was.
import { test, before, after } from "node:test";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { spawnPeer } from "./support/peer.mjs";
import { keysOfConnectedPicture } from "./support/keyboard.mjs";
import { programPath, startProgram, shownWindowsNamed, waitFor } from "./support/program.mjs";
import { row } from "./support/inventory.mjs";
import { setUpShadowInventory, startShadowServer } from "./support/rdpd.mjs";
import { ownKeysGiveThePageTheKeyboard, rememberPicture, startTypist } from "./support/typist.mjs";

const width = 800;
const height = 600;
const typist = path.join(path.dirname(programPath), "vantorel-mutter-keyboard");
let shadow;
let program;
const children = [];

// mutter on the desktop's session bus with its stock settings (four fixed workspaces) held in memory,
// so that nothing of the user's settings reaches it or is written; the command it runs once ready
// writes down its XWayland display.
async function startMutter(desktop) {
  const runtime = path.join(desktop.home.root, "runtime");
  const found = path.join(desktop.home.root, "xwayland-display");
  const env = { ...desktop.env, XDG_RUNTIME_DIR: runtime, GSETTINGS_BACKEND: "memory" };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  delete env.GDK_BACKEND;
  const mutter = spawnPeer(
    "mutter",
    [
      "--headless",
      "--wayland",
      "--virtual-monitor",
      "1920x1080",
      "--wayland-display=vantorel-mutter",
      "--",
      "sh",
      "-c",
      `printf '%s\\n%s\\n' "$DISPLAY" "$XAUTHORITY" > '${found}.part' && mv '${found}.part' '${found}' && exec sleep 100000`,
    ],
    { env, stdio: "ignore" },
  );
  desktop.children.push(mutter);
  await waitFor(() => existsSync(found), { what: "mutter's XWayland", timeout: 30000 });
  const [display, xauthority] = readFileSync(found, "utf8").split("\n");
  Object.assign(desktop.env, {
    DISPLAY: display,
    XAUTHORITY: xauthority,
    XDG_RUNTIME_DIR: runtime,
    WAYLAND_DISPLAY: "vantorel-mutter",
  });
  desktop.display = display;
}

const xdotool = (...args) =>
  execFileSync("xdotool", args, { env: program.env, encoding: "utf8" }).trim();
// mutter names the current workspace only once one was chosen.
const workspace = () => {
  try {
    return execFileSync("xdotool", ["get_desktop"], {
      env: program.env,
      encoding: "utf8",
      stdio: ["ignore", "pipe", "ignore"],
    }).trim();
  } catch {
    return null;
  }
};
async function chooseWorkspace(number) {
  xdotool("set_desktop", number);
  await waitFor(() => workspace() === number, { what: `workspace ${number}` });
}

let keys;

before(async () => {
  shadow = await startShadowServer({ width, height, colour: "#3366cc", block: "#ff8800" });
  program = await startProgram({ prepare: startMutter });
  // Started before the program's first grab: XWayland hands grabs to the compositor only once it
  // has a keyboard, which this is.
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
  const question = await waitFor(
    () => shownWindowsNamed(program, "Remotedesktop: Serverzertifikat prüfen")[0] ?? null,
    { what: "the certificate question", timeout: 30000 },
  );
  // "Abbrechen" has the focus, "Verbinden" is the next button. Typed inside XWayland (XTEST): the
  // compositor's keys matter only for the picture's.
  xdotool("windowfocus", "--sync", question, "key", "Tab", "Return");
  ({ served, pageKeys } = await keysOfConnectedPicture(browser, shadow.display, children));
}

test("under mutter binding Ctrl+Alt+Left and Right to workspaces, they take the keyboard back from a picture on XWayland and the workspace stays", async () => {
  await chooseWorkspace("1");
  await chooseWorkspace("0");
  await connectPicture();
  await ownKeysGiveThePageTheKeyboard({
    browser: program.browser,
    keys,
    served,
    pageKeys,
    workspace,
    home: "0",
  });
});
