// See run.sh. The program is started as `make run` starts it, and its web session is driven like the
// bare view: by the wheel, through XTest, on an X screen of its own.
import { execFile, execFileSync } from "node:child_process";
import { once } from "node:events";
import { createServer } from "node:http";
import { readFileSync, readdirSync } from "node:fs";
import { cpus } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { startProgram, waitFor, waitForMainWindow } from "../../tests/e2e/support/program.mjs";
import { openWebSession, saveWebConnection } from "../../tests/e2e/support/web_session.mjs";
import { spawnPeer } from "../../tests/e2e/support/peer.mjs";
import { startXvfb } from "../../tests/e2e/support/vncd.mjs";

const run = promisify(execFile);
const tools = process.env.WEB_SCROLL_TOOLS ?? path.resolve("build");
const probe = path.join(tools, "web_scroll_probe");
const reference = path.join(tools, "web_scroll_reference");
const rounds = Number(process.env.WEB_SCROLL_ROUNDS ?? 5);
const steps = 300;
const stepMs = 15;
const view = { width: 1000, height: 600 };
const hertz = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));
const uptime = () => execFileSync("uptime", { encoding: "utf8" }).trim();

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// A device's log page, 61,440 pixels long: beside the table a strip in which every pixel row has a
// colour of its own (each block of 256 rows one red value, green rising down the block), so that one
// pixel of the screen changes with every frame drawn at a new scroll position; the calibration colour
// at its top shows where the page lies.
function devicePage() {
  const blocks = [];
  for (let i = 0; i < 240; i++)
    blocks.push(
      `<div class="b" style="background:linear-gradient(rgb(${i},0,96),rgb(${i},255,96))"></div>`,
    );
  const rows = [];
  const interfaces = ["eth0", "eth1", "wlan0", "ppp0", "br-lan"];
  for (let i = 0; i < 2800; i++) {
    const time = new Date(Date.UTC(2026, 11, 1) + i * 37000).toISOString().replace("T", " ");
    rows.push(
      `<tr><td>${i + 1}</td><td>${time.slice(0, 19)}</td><td>${interfaces[i % 5]}</td>` +
        `<td>${i % 7 ? "DHCP-Lease erneuert" : "Verbindung getrennt, neuer Versuch"} für 192.168.${i % 256}.${(i * 7) % 256}</td>` +
        `<td><a href="#r${i}">Details</a></td></tr>`,
    );
  }
  return `<!doctype html><html><head><meta charset="utf-8"><title>Systemprotokoll</title><style>
body{margin:0;font:14px sans-serif;color:#222;background:#fff}
#strip{position:absolute;left:0;top:0;width:24px}
#mark{height:24px;background:#ff00ff}
.b{height:256px}
main{margin-left:40px;padding:8px}
table{border-collapse:collapse}
td{border:1px solid #ccc;padding:2px 8px;height:17px}
tr:nth-child(odd){background:#f4f6f8}
</style></head><body><div id="strip"><div id="mark"></div>${blocks.join("")}</div>
<main><h1>Systemprotokoll</h1><table>${rows.join("")}</table></main></body></html>`;
}

async function serve() {
  const page = devicePage();
  const server = createServer((request, response) => {
    response.writeHead(200, { "content-type": "text/html; charset=utf-8" });
    response.end(page);
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  return { server, address: `http://127.0.0.1:${server.address().port}/log` };
}

function statSeconds(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(") ") + 2).split(" ");
  return (Number(fields[11]) + Number(fields[12])) / hertz;
}

// The process and the WebKit processes of its X display (they need not be its children), each with
// what it is: "program", "network" or a web process, the program's main view's known by the channel
// extension it loads.
function processesOf(pid, display) {
  const found = [{ pid, kind: "program" }];
  for (const entry of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    const id = Number(entry);
    try {
      const name = readFileSync(`/proc/${id}/comm`, "utf8").trim();
      if (id === pid || !name.startsWith("WebKit") || name.startsWith("WebKitWebDriver")) continue;
      if (!readFileSync(`/proc/${id}/environ`, "utf8").split("\0").includes(`DISPLAY=${display}`))
        continue;
      let kind = "network";
      if (name.startsWith("WebKitWebProces"))
        kind = readFileSync(`/proc/${id}/maps`, "utf8").includes("libvantorel-web-extension.so")
          ? "main view"
          : "web";
      found.push({ pid: id, kind });
    } catch {
      // ended meanwhile, or not ours to read
    }
  }
  return found;
}

// Processor seconds so far by kind of process.
function cpuByKind(processes) {
  const byKind = {};
  for (const { pid, kind } of processes) {
    try {
      byKind[kind] = (byKind[kind] ?? 0) + statSeconds(pid);
    } catch {
      // ended
    }
  }
  return byKind;
}

// The page's pixel row that a colour of the strip stands for.
const stripRow = (colour) =>
  24 + (colour >> 16) * 256 + Math.round((((colour >> 8) & 255) * 256) / 255);

async function locate(env) {
  return waitFor(
    async () => {
      try {
        const { stdout } = await run(probe, ["locate"], { env });
        return stdout.trim().split(" ").map(Number);
      } catch {
        return null;
      }
    },
    { what: "the device page on the screen", timeout: 30000 },
  );
}

// One side: where its page lies and the processes that draw it.
async function side(name, env, pid, display) {
  const [left, top, right, bottom] = await locate(env);
  return {
    name,
    env,
    top,
    processes: processesOf(pid, display),
    // The pixel read lies in the strip, under the calibration block; the wheel turns over the table.
    pixel: [Math.round((left + right) / 2), bottom + 200],
    wheel: [left + 400, top + 300],
    rounds: [],
  };
}

// 300 wheel steps, down (button 5) or up (4): the frames, and the processor seconds by kind.
async function scroll(s, down) {
  const before = cpuByKind(s.processes);
  const { stdout } = await run(
    probe,
    ["scroll", ...s.pixel, ...s.wheel, String(steps), String(stepMs), down ? "5" : "4"],
    { env: s.env },
  );
  const after = cpuByKind(s.processes);
  const [changes, first, last, colour] = stdout.trim().split(" ");
  const cpu = {};
  for (const kind of Object.keys(after)) cpu[kind] = after[kind] - (before[kind] ?? 0);
  const total = Object.values(cpu).reduce((sum, seconds) => sum + seconds, 0);
  const fps = (Number(changes) - 1) / ((Number(last) - Number(first)) / 1000);
  // Where the page's top ended, in pixels above the view's.
  const offset = stripRow(parseInt(colour, 16)) - (s.pixel[1] - s.top);
  return { down, fps, cpu, total, offset };
}

function describe(s) {
  const total = median(s.rounds.map((r) => r.total));
  const fps = median(s.rounds.map((r) => r.fps));
  const kinds = Object.keys(s.rounds[0].cpu)
    .map((kind) => `${kind} ${median(s.rounds.map((r) => r.cpu[kind] ?? 0)).toFixed(2)}`)
    .join(", ");
  return {
    total,
    fps,
    text: `CPU ${total.toFixed(2)} s a round (${kinds}), ${fps.toFixed(1)} frames/s`,
  };
}

const loadBefore = uptime();
const { server, address } = await serve();
const program = await startProgram({ asUsersRunIt: true });
const xvfb = await startXvfb(1920, 1080);
let bare;
try {
  const { browser } = program;
  await waitForMainWindow(browser);
  const gl = await browser.execute(() => window.__VANTOREL_IPC__.gl);
  const connectionId = await saveWebConnection(browser, "bench-password-1", address);
  await openWebSession(browser, "bench", connectionId, { x: 0, y: 80, ...view });
  const programSide = await side(
    "program",
    program.env,
    Number(program.programPid()),
    program.display,
  );

  const bareEnv = { ...program.env, DISPLAY: xvfb.display };
  bare = spawnPeer(reference, [String(view.width), String(view.height), address], {
    env: bareEnv,
    stdio: ["ignore", "pipe", "inherit"],
  });
  await new Promise((resolve, reject) => {
    let text = "";
    bare.stdout.on("data", (chunk) => {
      text += chunk;
      if (text.includes("loaded")) resolve();
    });
    bare.once("exit", (code) => reject(new Error(`web_scroll_reference exited with ${code}`)));
  });
  const bareSide = await side("bare view", bareEnv, await bare.peerPid, xvfb.display);

  // A warm-up round down and back up; then the rounds, down and up in turns.
  for (const s of [programSide, bareSide]) for (const down of [true, false]) await scroll(s, down);
  for (let round = 0; round < rounds; round++) {
    const down = round % 2 === 0;
    // Each side goes first in a round down as often as in a round up.
    const order = (round >> 1) % 2 ? [bareSide, programSide] : [programSide, bareSide];
    for (const s of order) s.rounds.push(await scroll(s, down));
  }

  const mine = describe(programSide);
  const theirs = describe(bareSide);
  const ratios = (pick) => programSide.rounds.map((r, i) => pick(r) / pick(bareSide.rounds[i]));
  const spread = (values) =>
    `rounds ${Math.min(...values).toFixed(2)}–${Math.max(...values).toFixed(2)}`;
  console.log(`machine: ${cpus().length} cores; before: ${loadBefore}; after: ${uptime()}`);
  console.log(
    `${steps} wheel steps ${stepMs} ms apart over a ${view.width} x ${view.height} view of a ` +
      `61,440-pixel page; medians of ${rounds} rounds after a warm-up; GL as the program sees it: ${gl}`,
  );
  const reached = (s) => median(s.rounds.filter((r) => r.down).map((r) => r.offset));
  console.log(
    `a round down ends with the page ${reached(programSide)} pixels up in the program, ` +
      `${reached(bareSide)} in the bare view`,
  );
  console.log(`program (its web session, started as users start it): ${mine.text}`);
  console.log(`bare web view without compositing: ${theirs.text}`);
  console.log(
    `ratio ${(mine.total / theirs.total).toFixed(2)} CPU a round, program / bare view ` +
      `(target at most 1.2; ${spread(ratios((r) => r.total))})`,
  );
  console.log(
    `ratio ${(mine.fps / theirs.fps).toFixed(2)} frames a second, program / bare view ` +
      `(target at least 0.95; ${spread(ratios((r) => r.fps))})`,
  );
} finally {
  bare?.kill();
  await xvfb.stop();
  await program.stop();
  server.close();
}
