// See run.sh. Drives the real program through WebDriver, as the end-to-end tests do.
import { execFile, spawn } from "node:child_process";
import { once } from "node:events";
import { createInterface } from "node:readline";
import path from "node:path";
import { promisify } from "node:util";
import { startProgram, waitFor } from "../../tests/e2e/support/program.mjs";
import { row, setUpInventory } from "../../tests/e2e/support/inventory.mjs";
import { startXvfb, startXvnc } from "../../tests/e2e/support/vncd.mjs";

const width = 1920;
const height = 1080;
const seconds = 20;
const tools = process.env.VNC_FRAMES_TOOLS;
const run = promisify(execFile);

// The painter on the served display, worked line by line through its standard input.
async function startPainter(display) {
  const child = spawn(path.join(tools, "vnc_frames_painter"), [], {
    env: { ...process.env, DISPLAY: display },
    stdio: ["pipe", "pipe", "inherit"],
  });
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  lines.on("line", (line) => waiting.shift()?.(line));
  const next = () => new Promise((resolve) => waiting.push(resolve));
  const ready = next();
  child.once("exit", (code) => waiting.forEach((resolve) => resolve(`painter ended (${code})`)));
  if ((await ready) !== "ready") throw new Error("the painter did not start");
  return {
    say: (command) => child.stdin.write(`${command}\n`),
    stop: async () => {
      const report = next();
      child.stdin.write("stop\n");
      return report;
    },
    end: async () => {
      child.stdin.end();
      if (child.exitCode === null) await once(child, "exit");
    },
  };
}

const probe = (display, ...args) =>
  run(path.join(tools, "vnc_frames_probe"), args, { env: { ...process.env, DISPLAY: display } });

// Shows the calibration picture until the viewer's screen has its block, then puts pictures for the
// measured time while the probe reads the block's centre there.
async function measure(name, painter, display, beforeRun = async () => {}) {
  painter.say("calibrate");
  const block = await waitFor(
    () =>
      probe(display, "locate").then(
        ({ stdout }) => stdout.trim(),
        () => null,
      ),
    {
      what: `the calibration block on ${name}`,
      timeout: 30000,
      interval: 200,
    },
  );
  const [x, y, size] = block.split(" ");
  await beforeRun();
  painter.say("run");
  const { stdout } = await probe(display, "count", x, y, String(seconds));
  const painted = await painter.stop();
  const [pictures, perSecond, late] = stdout.trim().split(" ");
  console.log(
    `${name}: ${pictures} pictures seen in ${seconds} s, ${Number(perSecond).toFixed(1)} a second ` +
      `(block shown ${size} at ${x},${y}; painter ${painted}; ${late} of ${seconds * 1000} samples late)`,
  );
  return Number(perSecond);
}

// Where the page's time goes: the rectangles it draws and how often it gets to paint.
function watchPage() {
  const stats = {
    rects: 0,
    bytes: 0,
    drawMs: 0,
    frames: 0,
    longestBusy: 0,
    busy: 0,
    started: performance.now(),
  };
  window.__vncFramesBench = stats;
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    const start = performance.now();
    put.call(this, image, ...rest);
    stats.drawMs += performance.now() - start;
    stats.rects += 1;
    stats.bytes += image.data.length;
  };
  const tick = () => {
    stats.frames += 1;
    stats.seconds = (performance.now() - stats.started) / 1000;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  // How long the page cannot run a task: gaps of a zero-delay message loop longer than 20 ms.
  const ping = new MessageChannel();
  let last = performance.now();
  ping.port1.onmessage = () => {
    const now = performance.now();
    const gap = now - last;
    if (gap > 20) stats.busy += gap;
    stats.longestBusy = Math.max(stats.longestBusy, gap);
    last = now;
    setTimeout(() => ping.port2.postMessage(0), 0);
  };
  ping.port2.postMessage(0);
  const box = document.querySelector("canvas[data-remote-input]").getBoundingClientRect();
  stats.shown = `${Math.round(box.width)}x${Math.round(box.height)}`;
}

const server = await startXvnc({ width, height });
let painter;
try {
  painter = await startPainter(server.display);

  // Viewer A: the program, its VNC tab fitted to the window (the connection's default).
  const program = await startProgram();
  let a;
  try {
    const { browser } = program;
    await setUpInventory(browser, "Nordlicht-2026", async (save) => {
      const tenant = await save.tenant({ name: "Messung" });
      await save.connection({
        tenantId: tenant.id,
        name: "Bildschirm",
        protocol: "vnc",
        host: "127.0.0.1",
        port: server.port,
        credentialId: null,
      });
    });
    await (await row(browser, "Bildschirm")).doubleClick();
    await waitFor(
      () => browser.execute(() => document.querySelector("canvas[data-remote-input]")?.width),
      { what: "the VNC canvas", timeout: 30000 },
    );
    a = await measure("A, the program (fitted)", painter, program.display, () =>
      browser.execute(watchPage),
    );
    const page = await browser.execute(() => window.__vncFramesBench);
    console.log(
      `   in the page: ${page.rects} rectangles drawn, ${(page.bytes / 2 ** 20).toFixed(0)} MiB, ` +
        `${page.drawMs.toFixed(0)} ms in putImageData, ${(page.frames / page.seconds).toFixed(1)} ` +
        `animation frames a second, ${(page.busy / 1000).toFixed(1)} s blocked in stretches over 20 ms ` +
        `(longest ${page.longestBusy.toFixed(0)} ms), canvas shown ${page.shown}`,
    );
  } finally {
    await program.stop();
  }

  // Viewer B: TigerVNC's viewer at 1:1 on a display of its own, larger than the served screen: a
  // window as large as the display is made smaller by the viewer, which would hide the block.
  const screen = await startXvfb(2560, 1440);
  let b;
  try {
    const viewer = spawn(
      "vncviewer",
      [
        "-AutoSelect=0",
        "-PreferredEncoding=Tight",
        "-NoJPEG",
        "-FullColor",
        "-Shared",
        `127.0.0.1::${server.port}`,
      ],
      { env: { ...process.env, DISPLAY: screen.display }, stdio: "ignore" },
    );
    try {
      b = await measure("B, vncviewer (1:1)", painter, screen.display);
    } finally {
      viewer.kill("SIGTERM");
      if (viewer.exitCode === null) await once(viewer, "exit");
    }
  } finally {
    await screen.stop();
  }

  console.log(`pictures a second: A ${a.toFixed(1)}, B ${b.toFixed(1)}`);
  console.log(`ratio A/B: ${(a / b).toFixed(2)} (targets: A at least 25, A/B at least 0.80)`);
} finally {
  await painter?.end();
  await server.stop();
}
