// See run.sh. Drives the real program through WebDriver, as the end-to-end tests do.
import { execFile, execFileSync, spawn } from "node:child_process";
import { once } from "node:events";
import { mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync } from "node:fs";
import { availableParallelism, tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { startProgram } from "../../tests/e2e/support/program.mjs";
import { row, setUpInventory } from "../../tests/e2e/support/inventory.mjs";
import { startShadowServer } from "../../tests/e2e/support/rdpd.mjs";
import { startXvfb } from "../../tests/e2e/support/vncd.mjs";
import { measure, startPainter } from "../vnc_frames/frames.mjs";

const width = 1920;
const height = 1080;
// The block's corner on the served screen: inside what the program shows of it at 1:1 in its panel,
// and clear of the window the shadow server's display keeps in its top-left corner.
const block = ["640", "320"];
const user = "bediener";
const password = "beliebig-1";
const run = promisify(execFile);
const hertz = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));

// Processor time in clock ticks so far: of every process, and of every thread of `pid`.
function ticks(file) {
  const stat = readFileSync(file, "utf8");
  const fields = stat.slice(stat.lastIndexOf(") ") + 2).split(" ");
  return Number(fields[11]) + Number(fields[12]); // utime and stime
}
function readTicks(pid) {
  const at = performance.now();
  const processes = new Map();
  for (const entry of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      processes.set(entry, ticks(`/proc/${entry}/stat`));
    } catch {
      // ended meanwhile
    }
  }
  const threads = new Map();
  for (const task of readdirSync(`/proc/${pid}/task`))
    threads.set(task, ticks(`/proc/${pid}/task/${task}/stat`));
  const total = readFileSync("/proc/stat", "utf8").split("\n")[0].split(/\s+/).slice(1).map(Number);
  return { at, processes, threads, busy: total.reduce((a, b) => a + b) - total[3] - total[4] };
}

const name = (dir) => readFileSync(`${dir}/comm`, "utf8").trim();

// The display an X server serves, from the sockets it holds.
function displayOf(pid) {
  const inodes = new Set();
  for (const fd of readdirSync(`/proc/${pid}/fd`)) {
    try {
      inodes.add(/^socket:\[(\d+)\]$/.exec(readlinkSync(`/proc/${pid}/fd/${fd}`))?.[1]);
    } catch {
      // closed meanwhile
    }
  }
  const socket = readFileSync("/proc/net/unix", "utf8")
    .split("\n")
    .map((line) => line.trim().split(/\s+/))
    .find((fields) => inodes.has(fields[6]) && /X11-unix\/X\d+$/.test(fields[7] ?? ""));
  return socket ? ` :${/X(\d+)$/.exec(socket[7])[1]}` : "";
}

// Where the processor time of the measured stretch went: the machine, the busiest processes and
// the busiest threads of the viewer, in per cent of one core.
function cpuReport(before, after, pid) {
  const elapsed = (after.at - before.at) / 1000;
  const share = (a, b) => ((b - a) / hertz / elapsed) * 100;
  const busiest = (now, then, label) =>
    [...now]
      .map(([id, value]) => [id, share(then.get(id) ?? 0, value)])
      .sort((a, b) => b[1] - a[1])
      .slice(0, 6)
      .filter(([, used]) => used >= 1)
      .map(([id, used]) => {
        try {
          return `${label(id)} ${used.toFixed(0)} %`;
        } catch {
          return `${id} ${used.toFixed(0)} %`;
        }
      })
      .join(", ");
  const processes = busiest(after.processes, before.processes, (id) => {
    const comm = name(`/proc/${id}`);
    if (id === String(pid)) return `the viewer (${comm})`;
    return `${comm}${comm === "Xvfb" ? displayOf(id) : ""}`;
  });
  const threads = busiest(after.threads, before.threads, (id) =>
    id === String(pid) ? "main thread" : `${name(`/proc/${pid}/task/${id}`)} ${id}`,
  );
  console.log(
    `   processor: machine ${share(before.busy, after.busy).toFixed(0)} % of one core ` +
      `(${availableParallelism()} cores)`,
  );
  console.log(`   processes: ${processes}`);
  console.log(`   viewer's threads: ${threads}`);
}

// Measures one viewer, with the processor's time around the measured stretch.
async function measureWithCpu(label, painter, display, pid) {
  let before;
  const perSecond = await measure(label, painter, display, async () => {
    before = readTicks(pid);
  });
  cpuReport(before, readTicks(pid), pid);
  return perSecond;
}

// Viewer A: the program, the desktop at 1:1 in its panel.
async function measureProgram(painter, port) {
  const program = await startProgram({ asUsersRunIt: true });
  try {
    const { browser } = program;
    await setUpInventory(browser, "Nordlicht-2026", async (save) => {
      const tenant = await save.tenant({ name: "Messung" });
      // The shadow server asks for no log-on; a stored one spares the login prompt.
      const credential = await save.credential(
        { tenantId: tenant.id, name: "Messkonto", username: user, kind: "password" },
        password,
      );
      await save.connection({
        tenantId: tenant.id,
        name: "Bildschirm",
        protocol: "rdp",
        host: "127.0.0.1",
        port,
        credentialId: credential.id,
        settings: { resolution: `${width}x${height}`, smartSizing: false, nla: false },
      });
    });
    await (await row(browser, "Bildschirm")).doubleClick();
    // The certificate question, a GTK dialog of the program: "Verbinden" is after the focused
    // "Abbrechen".
    await run(
      "xdotool",
      [
        "search",
        "--sync",
        "--onlyvisible",
        "--name",
        "Remotedesktop: Serverzertifikat prüfen",
        "windowfocus",
        "--sync",
        "key",
        "Tab",
        "Return",
      ],
      { env: program.env, timeout: 30000 },
    );
    return await measureWithCpu(
      "A, the program (1:1)",
      painter,
      program.display,
      program.programPid(),
    );
  } finally {
    await program.stop();
  }
}

// Viewer B: FreeRDP's own client with the program's codec settings (32 bits a pixel, no graphics
// pipeline, RemoteFX or NSCodec: its defaults at /bpp:32), on a display larger than the served
// screen so that its window shows it whole at 1:1. Its accepted certificate goes to a home of its
// own.
async function measureXfreerdp(painter, port) {
  const screen = await startXvfb(2560, 1440);
  const home = mkdtempSync(path.join(tmpdir(), "rdp-frames-"));
  try {
    const viewer = spawn(
      "xfreerdp",
      [
        `/v:127.0.0.1:${port}`,
        `/u:${user}`,
        "/from-stdin",
        "/cert:tofu",
        "/sec:tls",
        "/bpp:32",
        `/size:${width}x${height}`,
      ],
      {
        env: { ...process.env, DISPLAY: screen.display, HOME: home, XDG_CONFIG_HOME: home },
        stdio: ["pipe", "ignore", "ignore"],
      },
    );
    viewer.stdin.end(`${password}\n`);
    try {
      return await measureWithCpu("B, xfreerdp (1:1)", painter, screen.display, viewer.pid);
    } finally {
      viewer.kill("SIGTERM");
      if (viewer.exitCode === null) await once(viewer, "exit");
    }
  } finally {
    await screen.stop();
    rmSync(home, { recursive: true, force: true });
  }
}

const server = await startShadowServer({ width, height, colour: "#3366cc", block: "#ff8800" });
let painter;
try {
  painter = await startPainter(server.display, block);
  const a = await measureProgram(painter, server.port);
  const b = await measureXfreerdp(painter, server.port);
  const ratio = a / b;
  console.log(`pictures a second: A ${a.toFixed(1)}, B ${b.toFixed(1)}`);
  console.log(
    `ratio A/B: ${ratio.toFixed(2)} (target: at least 0.80, ${ratio >= 0.8 ? "met" : "not met"})`,
  );
} finally {
  await painter?.end();
  await server.stop();
}
