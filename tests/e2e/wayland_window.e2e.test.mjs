// The main window on Wayland: the program as a native client of Weston, which shows its output in a
// window of the test's Xvfb, so that the X pointer (xdotool) is Weston's pointer. What the program
// asks of the compositor and what the compositor answers are read from the program's Wayland
// protocol log (WAYLAND_DEBUG): its app_id, a resize from its right edge, and a double click on the
// title bar's drag region that maximises the window and restores it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";
import { startPlainProgram, waitFor } from "./support/program.mjs";
import { spawnPeer } from "./support/peer.mjs";
import { doubleClickAt } from "./support/keyboard.mjs";

const socket = "wayland-vantorel-e2e";
let program;

async function startWeston(desktop) {
  const runtime = path.join(desktop.home.root, "runtime");
  const weston = spawnPeer(
    "weston",
    [
      "--backend=x11-backend.so",
      "--width=1920",
      "--height=1080",
      `--socket=${socket}`,
      "--no-config",
      "--idle-time=0",
    ],
    {
      env: { ...process.env, DISPLAY: desktop.display, XDG_RUNTIME_DIR: runtime },
      stdio: "ignore",
    },
  );
  desktop.children.push(weston);
  await waitFor(() => existsSync(path.join(runtime, socket)), { what: "Weston's socket" });
}

const log = () => program.stderr();
const xdotool = (...args) => execFileSync("xdotool", args, { env: program.env, encoding: "utf8" });

// The main window's toplevel: the one given the main window's minimum size.
function mainToplevel() {
  const match = /(xdg_toplevel@\d+)\.set_min_size\(900, 560\)/.exec(log());
  return match?.[1] ?? null;
}
const configures = (toplevel) =>
  [
    ...log().matchAll(
      new RegExp(`${toplevel}\\.configure\\((\\d+), (\\d+), array\\[(\\d+)\\]\\)`, "g"),
    ),
  ].map((m) => ({ width: Number(m[1]), height: Number(m[2]), states: Number(m[3]) }));
const requests = (toplevel, name) =>
  (log().match(new RegExp(`-> ${toplevel}\\.${name}\\(`, "g")) ?? []).length;

// The window's top-left corner on the screen: where the pointer is, less where the surface says it is.
// A move that reaches no surface is made again, a few times, before the test gives up with what the
// program saw.
async function origin() {
  for (let attempt = 1; ; ++attempt) {
    const before = log().length;
    // In from outside Weston's window, so that Weston sees the pointer cross into it.
    xdotool(
      "mousemove",
      "2040",
      "1150",
      "sleep",
      "0.2",
      "mousemove",
      "900",
      "500",
      "sleep",
      "0.2",
      "mousemove",
      "960",
      "540",
    );
    const motion = await waitFor(
      () => {
        const moves = [
          ...log()
            .slice(before)
            .matchAll(
              /wl_pointer@\d+\.(?:motion\(\d+|enter\(\d+, wl_surface@\d+), (-?[\d.]+), (-?[\d.]+)\)/g,
            ),
        ];
        return moves.length > 0 && moves[moves.length - 1];
      },
      { what: "the pointer over the window", timeout: 5000 },
    ).catch((error) => {
      if (attempt < 3) return null;
      throw new Error(`${error.message}: ${log().slice(-1500)}`);
    });
    if (motion)
      return { x: 960 - Math.round(Number(motion[1])), y: 540 - Math.round(Number(motion[2])) };
  }
}

before(async () => {
  program = await startPlainProgram({
    // Larger than Weston's output, so that the pointer has somewhere outside it to come from.
    screen: "2048x1152x24",
    prepare: startWeston,
    env: (home) => ({
      GDK_BACKEND: "wayland",
      WAYLAND_DISPLAY: socket,
      XDG_RUNTIME_DIR: path.join(home.root, "runtime"),
      WAYLAND_DEBUG: "client",
    }),
  });
  let said = "";
  program.child.stderr.on("data", (chunk) => (said += chunk));
  program.stderr = () => said;
  // The splash hands over to the main window after about 5 seconds.
  await waitFor(() => mainToplevel() && /wl_surface@\d+\.enter\(/.test(said), {
    what: "the main window",
    timeout: 30000,
  }).catch((error) => {
    throw new Error(`${error.message}: ${said.slice(-2000)}`);
  });
});
after(async () => {
  await program?.stop();
});

test("the window's app_id is the desktop id", () => {
  const ids = [...log().matchAll(/xdg_toplevel@\d+\.set_app_id\("([^"]*)"\)/g)].map((m) => m[1]);
  assert.ok(ids.length > 0, "the program named no app_id");
  assert.deepEqual([...new Set(ids)], ["com.vantorel.app"]);
});

test("the right edge resizes the window", async () => {
  const toplevel = mainToplevel();
  const at = await origin();
  const x = at.x + 1360 - 2;
  const y = at.y + 430;
  const moves = [];
  for (let i = 1; i <= 10; i++)
    moves.push("mousemove", String(x + i * 10), String(y), "sleep", "0.03");
  xdotool(
    "mousemove",
    String(x),
    String(y),
    "sleep",
    "0.3",
    "mousedown",
    "1",
    ...moves,
    "mouseup",
    "1",
  );
  await waitFor(() => configures(toplevel).some((c) => c.width === 1460 && c.height === 860), {
    what: "the compositor's configure of 1460 x 860",
  });
  assert.equal(requests(toplevel, "resize"), 1);
});

test("a double click on the title bar's drag region maximises the window and restores it", async () => {
  const toplevel = mainToplevel();
  // The empty stretch of the locked title bar, 700 pixels from the left, 20 down.
  const doubleClick = async () => {
    const at = await origin();
    xdotool(...doubleClickAt(at.x + 700, at.y + 20, "0.3"));
  };
  await doubleClick();
  await waitFor(() => requests(toplevel, "set_maximized") === 1, { what: "set_maximized" });
  await waitFor(() => configures(toplevel).at(-1).width === 1920, { what: "the maximised size" });
  await doubleClick();
  await waitFor(() => requests(toplevel, "unset_maximized") === 1, { what: "unset_maximized" });
  assert.equal(requests(toplevel, "move"), 0, "no click started a move");
});
