// See run.sh. Drives the real program through WebDriver, as the end-to-end tests do.
import { spawn } from "node:child_process";
import { once } from "node:events";
import { startProgram, waitFor } from "../../tests/e2e/support/program.mjs";
import { row, setUpInventory } from "../../tests/e2e/support/inventory.mjs";
import { startXvfb, startXvnc } from "../../tests/e2e/support/vncd.mjs";
import { measure, startPainter } from "./frames.mjs";

const width = 1920;
const height = 1080;

// Where the page's time goes: what it writes to the canvas and how often it gets to paint.
function watchPage() {
  const stats = {
    writes: 0,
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
    stats.writes += 1;
    // With a dirty rectangle only that part is written.
    stats.bytes += rest.length >= 6 ? rest[4] * rest[5] * 4 : image.data.length;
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
      `   in the page: ${page.writes} canvas writes, ${(page.bytes / 2 ** 20).toFixed(0)} MiB, ` +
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
