// The main window under a window manager (Openbox), worked by the X pointer as a user would: its
// edges and corners resize it, never below 900 x 560, and a double click on the title bar's drag
// region maximises it and restores it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { startProgram, waitFor, waitForMainWindow } from "./support/program.mjs";
import { spawnPeer } from "./support/peer.mjs";
import { doubleClickAt } from "./support/keyboard.mjs";

let program;
let window;

// Openbox with its defaults but no desktop margins and no double-click time of its own.
async function startWindowManager(desktop) {
  const env = { ...process.env, DISPLAY: desktop.display };
  const config = path.join(desktop.home.root, "openbox.xml");
  writeFileSync(
    config,
    '<?xml version="1.0"?><openbox_config xmlns="http://openbox.org/3.4/rc">' +
      "<focus><focusNew>yes</focusNew></focus><desktops><number>1</number></desktops>" +
      "</openbox_config>",
  );
  const wm = spawnPeer("openbox", ["--sm-disable", "--config-file", config], {
    env,
    stdio: "ignore",
  });
  desktop.children.push(wm);
  // It manages the display once it names itself on the root window.
  await waitFor(
    () => {
      try {
        return /window id/.test(
          execFileSync(
            "xprop",
            ["-root", "-display", desktop.display, "_NET_SUPPORTING_WM_CHECK"],
            {
              encoding: "utf8",
            },
          ),
        );
      } catch {
        return false;
      }
    },
    { what: "the window manager" },
  );
}

const xdotool = (...args) =>
  execFileSync("xdotool", args, { env: program.env, encoding: "utf8" }).trim();

function geometry() {
  const out = xdotool("getwindowgeometry", "--shell", window);
  const value = (key) => Number(new RegExp(`^${key}=(-?\\d+)`, "m").exec(out)[1]);
  return { x: value("X"), y: value("Y"), width: value("WIDTH"), height: value("HEIGHT") };
}

const maximised = () =>
  /_NET_WM_STATE_MAXIMIZED_HORZ/.test(
    execFileSync("xprop", ["-id", window, "-display", program.display, "_NET_WM_STATE"], {
      encoding: "utf8",
    }),
  );

// Presses at (x, y) on the screen, moves by (dx, dy) in steps as a hand would, and lets go.
function drag(x, y, dx, dy) {
  const steps = 10;
  const moves = [];
  for (let i = 1; i <= steps; i++)
    moves.push(
      "mousemove",
      String(Math.round(x + (dx * i) / steps)),
      String(Math.round(y + (dy * i) / steps)),
      "sleep",
      "0.02",
    );
  xdotool(
    "mousemove",
    String(x),
    String(y),
    "sleep",
    "0.1",
    "mousedown",
    "1",
    ...moves,
    "mouseup",
    "1",
  );
}

before(async () => {
  program = await startProgram({ prepare: startWindowManager });
  await waitForMainWindow(program.browser);
  window = await waitFor(
    () => {
      try {
        return xdotool("search", "--onlyvisible", "--name", "^Olvande Corvantis$")
          .split("\n")
          .find((id) => xdotool("getwindowgeometry", "--shell", id).includes("WIDTH=1360"));
      } catch {
        return undefined;
      }
    },
    { what: "the main window on the screen" },
  );
});
after(async () => {
  await program?.stop();
});

const settled = (want, what) =>
  waitFor(
    () => {
      const now = geometry();
      return want(now) && now;
    },
    { what, timeout: 10000 },
  ).catch((error) => {
    throw new Error(`${error.message}: ${JSON.stringify(geometry())}`);
  });

test("the window's edges and corners resize it, never below 900 x 560", async () => {
  const start = geometry();
  // The right edge outwards by 120.
  drag(start.x + start.width - 2, start.y + Math.round(start.height / 2), 120, 0);
  let now = await settled((g) => g.width === start.width + 120, "the right edge's drag");
  assert.equal(now.height, start.height);

  // The bottom-right corner by 60 x 40.
  drag(now.x + now.width - 3, now.y + now.height - 3, 60, 40);
  const wider = now.width + 60;
  const taller = now.height + 40;
  now = await settled((g) => g.width === wider && g.height === taller, "the corner's drag");

  // The left edge inwards far past the minimum: the window stops at 900 wide, its right edge kept.
  const right = now.x + now.width;
  drag(now.x + 1, now.y + Math.round(now.height / 2), 1000, 0);
  now = await settled((g) => g.width === 900, "the left edge's drag to the minimum");
  assert.equal(now.x + now.width, right, "the right edge stays where it was");

  // The top edge downwards far past the minimum.
  drag(now.x + Math.round(now.width / 2), now.y + 1, 0, 800);
  now = await settled((g) => g.height === 560, "the top edge's drag to the minimum");
});

test("a double click on the title bar's drag region maximises the window and restores it", async () => {
  const { browser } = program;
  // The empty stretch of the bar, in the window's pixels (the display's scale is 1).
  const region = await browser.execute(() => {
    const areas = [...document.querySelectorAll("header [data-drag-region]")];
    const r = areas[areas.length - 1].getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  });
  const before = geometry();
  const doubleClick = () => {
    const g = geometry();
    xdotool(...doubleClickAt(Math.round(g.x + region.x), Math.round(g.y + region.y), "0.1"));
  };
  assert.equal(maximised(), false);
  doubleClick();
  await waitFor(maximised, { what: "the window maximised" });
  await settled((g) => g.width > before.width, "the maximised size");
  doubleClick();
  await waitFor(() => !maximised(), { what: "the window restored" });
  await settled((g) => g.width === before.width && g.height === before.height, "the size before");
});
