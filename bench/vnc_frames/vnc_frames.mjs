// See run.sh. Drives the real program through WebDriver, as the end-to-end tests do.
import { execFileSync, spawn } from "node:child_process";
import { once } from "node:events";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import path from "node:path";
import { startProgram, waitFor } from "../../tests/e2e/support/program.mjs";
import { row, setUpInventory } from "../../tests/e2e/support/inventory.mjs";
import { startXvfb, startXvnc } from "../../tests/e2e/support/vncd.mjs";
import { spawnRemmina } from "../remmina_support/remmina.mjs";
import { measure, seconds, startPainter } from "./frames.mjs";

const hertz = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));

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

// The processes of /proc by pid: parent and name.
function processes() {
  const found = new Map();
  for (const entry of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(") ") + 2).split(" ");
      found.set(Number(entry), {
        parent: Number(fields[1]),
        name: stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")),
      });
    } catch {
      // ended meanwhile
    }
  }
  return found;
}

// The pid and the WebKit processes of the same desktop (the web process, the network process): they
// need not be the program's children, so they are known by the display they were given.
function programProcesses(pid, display) {
  const webkit = [...processes()].filter(([id, p]) => {
    if (id === pid || !p.name.startsWith("WebKit") || p.name.startsWith("WebKitWebDriver"))
      return false;
    try {
      return readFileSync(`/proc/${id}/environ`, "utf8").split("\0").includes(`DISPLAY=${display}`);
    } catch {
      return false;
    }
  });
  return [pid, ...webkit.map(([id]) => id)];
}

// Processor seconds so far of the processes (user and system); ended ones count nothing.
function cpuSeconds(pids) {
  let ticks = 0;
  for (const pid of pids) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(") ") + 2).split(" ");
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // ended
    }
  }
  return ticks / hertz;
}

// Peak resident memory of each process in MiB, from /proc.
function peakMiB(pids) {
  return pids.map((pid) => {
    try {
      return (
        Number(/VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) / 1024
      );
    } catch {
      return 0;
    }
  });
}

// Resident memory of a process in MiB, from /proc.
function residentMiB(pid) {
  return Number(/VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) / 1024;
}

// Measures one viewer: pictures a second, processor seconds a picture of `pids()`, their peak memory,
// and how busy the served X server was: it both takes the painter's pictures and encodes the updates
// on one thread, so near a whole core it bounds what any viewer can show.
async function measureViewer(label, painter, display, server, pids, beforeRun = async () => {}) {
  let before = 0;
  let serverBefore = 0;
  let counted = [];
  const perSecond = await measure(label, painter, display, async () => {
    await beforeRun();
    counted = pids();
    before = cpuSeconds(counted);
    serverBefore = cpuSeconds([server.pid]);
  });
  const cpu = cpuSeconds(counted) - before;
  const serverBusy = (cpuSeconds([server.pid]) - serverBefore) / seconds;
  const pictures = perSecond * seconds;
  const peaks = peakMiB(counted);
  const result = {
    perSecond,
    cpuPerPicture: pictures > 0 ? cpu / pictures : Infinity,
    peak: peaks.reduce((a, b) => a + b, 0),
  };
  console.log(
    `   ${label}: ${(result.cpuPerPicture * 1000).toFixed(1)} ms processor a picture ` +
      `(${cpu.toFixed(1)} s over ${counted.length} processes), peak memory ` +
      `${peaks.map((p) => p.toFixed(0)).join(" + ")} MiB; Xvnc busy ${(serverBusy * 100).toFixed(0)} % of a core`,
  );
  return result;
}

// The program, its VNC tab fitted to the window (the connection's default).
async function measureProgram(painter, server) {
  const program = await startProgram({ asUsersRunIt: true });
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
    // The page's web process before the tab, against which its peak is counted in framebuffers.
    const [, ...webkit] = programProcesses(program.programPid(), program.display);
    const web = webkit.find((pid) =>
      readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces"),
    );
    const webBefore = residentMiB(web);
    await (await row(browser, "Bildschirm")).doubleClick();
    await waitFor(
      () => browser.execute(() => document.querySelector("canvas[data-remote-input]")?.width),
      { what: "the VNC canvas", timeout: 60000 },
    );
    const result = await measureViewer(
      "A, the program (fitted)",
      painter,
      program.display,
      server,
      () => programProcesses(program.programPid(), program.display),
      () => browser.execute(watchPage),
    );
    const page = await browser.execute(() => window.__vncFramesBench);
    const [width, height] = await browser.execute(() => {
      const canvas = document.querySelector("canvas[data-remote-input]");
      return [canvas.width, canvas.height];
    });
    const framebuffer = (width * height * 4) / 2 ** 20;
    const webPeak = peakMiB([web])[0];
    console.log(
      `   the web process: peak ${webPeak.toFixed(0)} MiB, ${webBefore.toFixed(0)} before the tab: ` +
        `${((webPeak - webBefore) / framebuffer).toFixed(1)} framebuffers of ${framebuffer.toFixed(0)} MiB`,
    );
    // The canvas element's box: the picture is fitted inside it as Remmina fits it to its screen.
    result.shown = page.shown.split("x").map(Number);
    console.log(
      `   in the page: ${page.writes} canvas writes, ${(page.bytes / 2 ** 20).toFixed(0)} MiB, ` +
        `${page.drawMs.toFixed(0)} ms in putImageData, ${(page.frames / page.seconds).toFixed(1)} ` +
        `animation frames a second, ${(page.busy / 1000).toFixed(1)} s blocked in stretches over 20 ms ` +
        `(longest ${page.longestBusy.toFixed(0)} ms), canvas shown ${page.shown}`,
    );
    return result;
  } finally {
    await program.stop();
  }
}

async function stopViewer(viewer) {
  viewer.kill("SIGTERM");
  if (viewer.exitCode === null && viewer.signalCode === null) await once(viewer, "exit");
}

// TigerVNC's viewer at 1:1 with Tight and no JPEG, on a display of its own larger than the served
// screen: a window as large as the display is made smaller by the viewer, which would hide the block.
async function measureVncviewer(painter, server, width, height) {
  const screen = await startXvfb(width + 128, height + 128);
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
      return await measureViewer("B, vncviewer (1:1)", painter, screen.display, server, () => [
        viewer.pid,
      ]);
    } finally {
      await stopViewer(viewer);
    }
  } finally {
    await screen.stop();
  }
}

// Remmina's VNC plugin, full screen and scaled on a display as large as the program's fitted canvas
// (the same shown size), 32-bit colour; Remmina and the X server it draws through.
async function measureRemmina(painter, server, [width, height]) {
  const screen = await startXvfb(width, height);
  const home = mkdtempSync(path.join(tmpdir(), "vnc-frames-remmina-"));
  try {
    const { viewer } = spawnRemmina({
      display: screen.display,
      home,
      profile: path.join(home, "bildschirm.remmina"),
      settings: [
        "name=Bildschirm",
        "protocol=VNC",
        `server=127.0.0.1:${server.port}`,
        "colordepth=32",
        "quality=9",
        "scale=1",
        "viewmode=4",
        "showcursor=0",
        "viewonly=1",
        "disableencryption=1",
      ],
    });
    try {
      return await measureViewer("C, Remmina (scaled)", painter, screen.display, server, () => [
        viewer.pid,
        screen.pid,
      ]);
    } finally {
      await stopViewer(viewer);
    }
  } finally {
    await screen.stop();
    rmSync(home, { recursive: true, force: true });
  }
}

// One served screen: the program against the viewers named.
async function compare({ width, height, pictures, viewers }) {
  console.log(
    `\n${width} x ${height} (load average ${loadavg()
      .map((l) => l.toFixed(1))
      .join(" ")}):`,
  );
  const server = await startXvnc({ width, height });
  let painter;
  try {
    process.env.VNC_FRAMES_PICTURES = String(pictures);
    painter = await startPainter(server.display);
    const a = await measureProgram(painter, server);
    const print = (name, other, target) =>
      console.log(
        `${width}x${height} A/${name}: pictures a second ${a.perSecond.toFixed(1)} / ${other.perSecond.toFixed(1)}` +
          ` = ${(a.perSecond / other.perSecond).toFixed(2)} (target ${target}); processor a picture ` +
          `${(a.cpuPerPicture * 1000).toFixed(1)} / ${(other.cpuPerPicture * 1000).toFixed(1)} ms; ` +
          `peak memory ${a.peak.toFixed(0)} / ${other.peak.toFixed(0)} MiB`,
      );
    if (viewers.includes("vncviewer"))
      print("B", await measureVncviewer(painter, server, width, height), "≥ 1.5");
    if (viewers.includes("remmina"))
      print(
        "C",
        await measureRemmina(painter, server, a.shown),
        "≥ 1.5, processor a picture at most C's",
      );
  } finally {
    await painter?.end();
    await server.stop();
  }
}

// Each picture is a pixmap of the screen's size in the served X server: fewer of them on the large
// screens keep it in a few hundred MB.
const rows = [
  { label: "1080", width: 1920, height: 1080, pictures: 24, viewers: ["vncviewer", "remmina"] },
  { label: "2160", width: 3840, height: 2160, pictures: 6, viewers: ["remmina"] },
  { label: "4320", width: 7680, height: 4320, pictures: 2, viewers: ["vncviewer"] },
];
const wanted = (process.env.VNC_FRAMES_ROWS ?? "1080,2160,4320").split(",");
for (const settings of rows.filter((r) => wanted.includes(r.label))) await compare(settings);
