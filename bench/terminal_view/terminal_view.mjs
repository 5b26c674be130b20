// See run.sh. Drives the real program through WebDriver, started as `make run` starts it.
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { cpus } from "node:os";
import { randomBytes } from "node:crypto";
import { startProgram, waitFor } from "../../tests/e2e/support/program.mjs";
import { button, openTab } from "../../tests/e2e/support/ui.mjs";
import { row, setUpInventory } from "../../tests/e2e/support/inventory.mjs";
import { saveSshdConnections, startSshd } from "../../tests/e2e/support/sshd.mjs";
import { mainViewWebProcess, pssMiB } from "../../tests/e2e/support/program_processes.mjs";
import { remminaRow } from "./remmina_row.mjs";

const MIB = 1024 * 1024;
// This run's own folder, typed into the shell key by key: no space and no doubled character (see the
// SSH end-to-end test).
function ownFolder() {
  for (;;) {
    const made = mkdtempSync("/tmp/vtbench-");
    if (!/(.)\1/.test(made)) return made;
    rmSync(made, { recursive: true });
  }
}
const folder = ownFolder();
// The text: one block of random base64 lines (76 characters and a line feed), 64 times over, so that
// the bare emulator can be written the very bytes the view is shown, as the pty hands them on.
const blockLines = 13618;
const blocks = 32;

function textFile() {
  const base64 = randomBytes(blockLines * 57).toString("base64");
  const lines = [];
  for (let at = 0; at < base64.length; at += 76) lines.push(base64.slice(at, at + 76));
  writeFileSync(`${folder}/text`, (lines.join("\n") + "\n").repeat(blocks));
  // What the view receives of one block: the pty ends each line with a carriage return and a line feed.
  return lines.join("\r\n") + "\r\n";
}

// The same text streamed by `ssh -tt … cat` to /dev/null, over and over until stopped: the load that
// showing SSH output puts on this machine (server, pty, client), without the view.
function sshBeside(sshd) {
  const key = `${folder}/client`;
  writeFileSync(key, sshd.clientKey, { mode: 0o600 });
  const ssh = [
    "ssh -tt -F /dev/null -c chacha20-poly1305@openssh.com -o BatchMode=yes",
    "-o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR",
    `-i ${key} -p ${sshd.port} ${sshd.user}@127.0.0.1 cat ${folder}/text`,
  ].join(" ");
  const loop = spawn("bash", ["-c", `while ${ssh} > /dev/null; do :; done`], {
    stdio: "ignore",
    detached: true,
  });
  return {
    stop: () => {
      if (loop.exitCode !== null) throw new Error("ssh -tt beside the view failed");
      process.kill(-loop.pid);
    },
  };
}

let runs = 0;
const opened = new Set();
// The first connection opened asks whether to trust the sshd's host key.
let trusted = false;

// Shows the view of one connection, opened from the navigator the first time, its tab shown after,
// with the keyboard in its terminal.
async function showView(browser, name, connectionId) {
  if (opened.has(name)) {
    await openTab(browser, name);
    await browser.execute((id) => window.__VANTOREL_TERMINAL__(id).term.focus(), connectionId);
  } else {
    await (await row(browser, name)).doubleClick();
    if (!trusted) await (await button(browser, "Vertrauen & verbinden")).click();
    trusted = true;
    opened.add(name);
  }
  await waitFor(
    () =>
      browser.execute(
        (id) =>
          !!window.__VANTOREL_TERMINAL__?.(id)?.term.element?.contains(document.activeElement),
        connectionId,
      ),
    { what: `the terminal of ${name}`, timeout: 20000 },
  );
}

// Gives the view the WebGL renderer (true), the default one (false) or leaves it as it is.
function useRenderer(browser, connectionId, webgl) {
  return browser.execute(
    (id, webgl) => {
      const probe = window.__VANTOREL_TERMINAL__(id);
      if (webgl === false && probe.webgl) {
        probe.webgl.dispose();
        probe.webgl = null;
      } else if (webgl === true && !probe.webgl) {
        probe.webgl = new probe.Webgl();
        probe.term.loadAddon(probe.webgl);
      }
    },
    connectionId,
    webgl ?? null,
  );
}

// The view of one connection from its first output byte to the end mark parsed, with the frames it
// drew meanwhile and the messages it was given. `webgl` (true, false or undefined for as it is) picks
// the view's renderer before the output starts.
async function measureView(browser, name, connectionId, { webgl } = {}) {
  await showView(browser, name, connectionId);
  const lastLine = () =>
    browser.execute((id) => {
      const buffer = window.__VANTOREL_TERMINAL__(id).term.buffer.active;
      return buffer.getLine(buffer.baseY + buffer.cursorY)?.translateToString(true) ?? "";
    }, connectionId);
  // The shell may drop keys typed before its prompt; the command is typed and echoed before the clock
  // starts, so that only its output is timed. Each run ends with a mark of its own: the mark of a run
  // before is still on the screen.
  await waitFor(async () => /[#$] ?$/.test(await lastLine()), {
    what: `the prompt in ${name}`,
    timeout: 180000,
  });
  // A doubled digit would be a doubled key.
  do runs++;
  while (/(.)\1/.test(String(runs)));
  const run = runs;
  const mark = 7 * run;
  const command = `cat$IFS${folder}/text;echo$IFS"fertig-$[7*${run}]"`;
  await browser.keys([...command]);
  await waitFor(async () => (await lastLine()).endsWith(command), { what: "the command's echo" });
  await useRenderer(browser, connectionId, webgl);
  await browser.execute((id) => {
    const probe = window.__VANTOREL_TERMINAL__(id);
    if (!probe.frames) probe.term.onRender(() => probe.frames.push(performance.now()));
    probe.frames = [];
    probe.received = 0;
    probe.messages = 0;
    probe.mostQueued = 0;
  }, connectionId);
  await browser.keys(["Enter"]);
  return browser.executeAsync(
    (id, mark, done) => {
      const probe = window.__VANTOREL_TERMINAL__(id);
      const ended = () => {
        const buffer = probe.term.buffer.active;
        for (let row = buffer.length - 1; row >= Math.max(0, buffer.length - 4); row--)
          if (buffer.getLine(row)?.translateToString(true) === `fertig-${mark}`) return true;
        return false;
      };
      const timer = setInterval(() => {
        if (!ended()) return;
        clearInterval(timer);
        const at = performance.now();
        done({
          bytes: probe.received,
          messages: probe.messages,
          seconds: (at - probe.firstAt) / 1000,
          frames: probe.frames.filter((t) => t >= probe.firstAt && t <= at).length,
          channelSeconds: (probe.lastAt - probe.firstAt) / 1000,
          mostQueued: probe.mostQueued,
          renderer: probe.webgl ? "WebGL" : "default",
        });
      }, 10);
    },
    connectionId,
    mark,
  );
}

// A bare emulator of the same kind, size and options laid over the view, written from memory the
// bytes the view was shown (the block, over and over) in messages of the size the view's came in,
// held as the view's channel is held (above a megabyte not parsed, until a quarter of it is left);
// with the view's WebGL add-on or the default renderer. Timed, as the view is, by the same 10 ms
// look at the parsed end.
function measureBare(browser, connectionId, block, { bytes, message }, webgl) {
  return browser.executeAsync(
    (id, block, bytes, size, webgl, done) => {
      const { term, Webgl } = window.__VANTOREL_TERMINAL__(id);
      const place = term.element.getBoundingClientRect();
      const host = document.createElement("div");
      Object.assign(host.style, {
        position: "fixed",
        left: `${place.left}px`,
        top: `${place.top}px`,
        width: `${place.width}px`,
        height: `${place.height}px`,
        zIndex: "100",
      });
      document.body.append(host);
      const Bare = term.constructor;
      const other = new Bare({ ...term.options, cols: term.cols, rows: term.rows });
      other.open(host);
      if (webgl) other.loadAddon(new Webgl());
      const text = new TextEncoder().encode(block);
      let frames = 0;
      other.onRender(() => frames++);
      let written = 0;
      let queued = 0;
      let held = false;
      let parsed = false;
      const feed = () => {
        while (!held && written < bytes) {
          const length = Math.min(size, bytes - written);
          const message = new Uint8Array(length);
          for (let at = 0; at < length;) {
            const from = (written + at) % text.length;
            const part = text.subarray(from, Math.min(text.length, from + length - at));
            message.set(part, at);
            at += part.length;
          }
          written += length;
          queued += length;
          if (queued > 1 << 20) held = true;
          const last = written >= bytes;
          other.write(message, () => {
            queued -= length;
            if (last) parsed = true;
            if (held && queued <= 256 << 10) {
              held = false;
              feed();
            }
          });
        }
      };
      const start = performance.now();
      feed();
      const timer = setInterval(() => {
        if (!parsed) return;
        clearInterval(timer);
        const seconds = (performance.now() - start) / 1000;
        other.dispose();
        host.remove();
        done({ bytes, seconds, frames });
      }, 10);
    },
    connectionId,
    block,
    bytes,
    message,
    webgl,
  );
}

const loadavg = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");

// CPU seconds (user and system) so far of the program and of its main view's web process, from /proc.
const hertz = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));
function cpuSeconds(pid) {
  try {
    const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
    return (Number(fields[11]) + Number(fields[12])) / hertz; // utime and stime
  } catch {
    return 0;
  }
}
function cpuNow() {
  const pid = program.programPid();
  return { program: cpuSeconds(pid), web: cpuSeconds(mainViewWebProcess(pid, program.display)) };
}
// Runs one measurement and adds the CPU seconds the program and its web processes spent in it.
async function withCpu(measure) {
  const before = cpuNow();
  const run = await measure();
  const after = cpuNow();
  return { ...run, cpu: { program: after.program - before.program, web: after.web - before.web } };
}

const rounds = 5;
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
// The runs of one kind as one: their bytes, seconds, frames and CPU seconds summed.
const summed = (list) => ({
  bytes: list.reduce((sum, run) => sum + run.bytes, 0),
  seconds: list.reduce((sum, run) => sum + run.seconds, 0),
  frames: list.reduce((sum, run) => sum + run.frames, 0),
  cpu: {
    program: list.reduce((sum, run) => sum + run.cpu.program, 0),
    web: list.reduce((sum, run) => sum + run.cpu.web, 0),
  },
});

const sshd = await startSshd();
// As `make run` starts it: nothing of the tests' environment, the program's own GL rule decides whether
// WebKit composites (not on a software GL).
// TERMINAL_VIEW_GC_LOG=1 has JavaScriptCore log each collection to the driver's log, and the
// Remmina row sums up the web process's collections over its counted runs.
const gcLog = process.env.TERMINAL_VIEW_GC_LOG === "1";
const program = await startProgram({
  asUsersRunIt: true,
  env: () => (gcLog ? { JSC_logGC: "1" } : {}),
});
try {
  const block = textFile();
  const { browser } = program;
  await browser.setTimeout({ script: 10 * 60 * 1000 });
  const loadBefore = loadavg();
  const ids = {};
  const names = ["Server", "Server ohne Hervorhebung"];
  await setUpInventory(browser, "Nordlicht-2026", async (save) => {
    const tenant = await save.tenant({ name: "Messung" });
    const connections = await saveSshdConnections(save, tenant.id, sshd, names, (name) =>
      name === names[1] ? { highlight: false } : {},
    );
    names.forEach((name, i) => (ids[name] = connections[i].id));
  });
  const webBeforeTab = pssMiB(mainViewWebProcess(program.programPid(), program.display));
  const wanted = (process.env.TERMINAL_VIEW_ROWS ?? "view,remmina").split(",");
  // The view's rows first: run after the Remmina row, the view reached about half its rate in them
  // (the bare emulator did not change); why is not known yet.
  if (wanted.includes("view")) await viewRows();
  if (wanted.includes("remmina"))
    await remminaRow({
      program,
      sshd,
      folder,
      webBeforeTab,
      gcLog: gcLog ? program.driverLog : null,
      connectionId: ids[names[0]],
      showView: () => showView(browser, names[0], ids[names[0]]),
    });
  async function viewRows() {
    const gl = await browser.execute(() => window.__VANTOREL_IPC__.gl ?? "(nothing)");
    const view = (name, options) => withCpu(() => measureView(browser, name, ids[name], options));
    const bare = (shown, webgl) =>
      withCpu(() => measureBare(browser, ids[names[0]], block, shown, webgl));

    // A warm-up round, not counted: both views open, the page's code and the machine settle. The view
    // draws with the renderer the GL rule picks; the other one is measured here once, for scale.
    const warm = await view(names[0]);
    const own = warm.renderer === "WebGL";
    const input = { bytes: warm.bytes, message: Math.round(warm.bytes / warm.messages) };
    await bare(input, own);
    const bareOther = await bare(input, !own);
    await view(names[1]);

    // Then rounds of each kind once, every ratio taken between runs next to each other, the order
    // turned about from round to round, so that the drift of a shared machine's load weighs on both
    // sides alike; the median of the rounds.
    const runs = { view: [], bare: [], plain: [], loaded: [], other: [] };
    const ratios = { bare: [], loaded: [], other: [], plain: [] };
    const rate = (run) => run.bytes / run.seconds;
    for (let round = 0; round < rounds; round++) {
      const steps = [
        ["view", () => view(names[0], { webgl: own })],
        ["bare", () => bare(input, own)],
        ["plain", () => view(names[1])],
        [
          "loaded",
          () => {
            const load = sshBeside(sshd);
            return bare(input, own).finally(load.stop);
          },
        ],
        ["other", () => view(names[0], { webgl: !own })],
      ];
      if (round % 2) steps.reverse();
      const got = {};
      for (const [kind, measure] of steps) {
        got[kind] = await measure();
        runs[kind].push(got[kind]);
      }
      for (const kind of Object.keys(ratios)) ratios[kind].push(rate(got.view) / rate(got[kind]));
    }
    const loadAfter = loadavg();

    const fps = (run) => (run.frames / run.seconds).toFixed(1);
    // CPU seconds per MiB shown, of the program and of its web processes.
    const perMib = (seconds, bytes) => ((seconds * MIB) / bytes).toFixed(3);
    const medianRate = (list) => (median(list.map(rate)) / MIB).toFixed(1).padStart(5);
    const line = (label, list) => {
      const all = summed(list);
      console.log(
        `${label.padEnd(52)} ${medianRate(list)} MiB/s ${fps(all).padStart(6)} frames/s` +
          `  CPU s/MiB program ${perMib(all.cpu.program, all.bytes)} web ${perMib(all.cpu.web, all.bytes)}`,
      );
    };
    const otherRenderer = runs.other[0].renderer;
    console.log(
      `${(warm.bytes / MIB).toFixed(1)} MiB of SSH output a run (a pty's line ends) in messages of ` +
        `${input.message} bytes on average; the shell says GL is ${gl}, so the view draws with the ` +
        `${warm.renderer} renderer`,
    );
    console.log(
      `machine: ${cpus().length} cores, load average ${loadBefore} before, ${loadAfter} after`,
    );
    console.log(
      `median of ${rounds} rounds after a warm-up round; frames/s and CPU over all runs of a row`,
    );
    line("view, first byte to end parsed", runs.view);
    line("view without the output highlighter", runs.plain);
    line(`view with the other renderer (${otherRenderer})`, runs.other);
    line(`bare xterm.js, the same bytes from memory, ${warm.renderer}`, runs.bare);
    line(`bare xterm.js, the same, ${otherRenderer} (warm-up, one run)`, [bareOther]);
    line(`bare, ${warm.renderer} renderer, while ssh -tt cat runs`, runs.loaded);
    console.log(
      `channel alone (first to last message), view:        ${medianRate(
        runs.view.map((run) => ({ bytes: run.bytes, seconds: run.channelSeconds })),
      )} MiB/s`,
    );
    console.log(
      `most bytes queued for the emulator:                  ${Math.max(...runs.view.map((run) => run.mostQueued))}`,
    );
    // Each ratio with its rounds' spread and the frames per second and CPU seconds per MiB of its two
    // sides beside it.
    const side = (list) => {
      const all = summed(list);
      return `${fps(all)} frames/s, CPU s/MiB ${perMib(all.cpu.program, all.bytes)} + ${perMib(all.cpu.web, all.bytes)} web`;
    };
    const ratio = (label, kind, target) => {
      const values = ratios[kind];
      console.log(
        `${label.padEnd(56)} ${median(values).toFixed(2)} (target at least ${target.toFixed(2)}; ` +
          `rounds ${Math.min(...values).toFixed(2)} to ${Math.max(...values).toFixed(2)})\n` +
          `    view ${side(runs.view)}; against ${side(runs[kind])}`,
      );
    };
    ratio("ratio view / bare, same renderer, quiet page", "bare", 0.8);
    ratio("ratio view / bare while ssh -tt cat streams beside it", "loaded", 0.9);
    ratio(`ratio view ${warm.renderer} / view ${otherRenderer}`, "other", 1.0);
    // For scale: what the highlighter costs the view.
    const plain = median(ratios.plain);
    console.log(`view / view without the output highlighter                ${plain.toFixed(2)}`);
    // A round may end with the other renderer: the view goes on with its own.
    await useRenderer(browser, ids[names[0]], own);
  }
} finally {
  await program.stop();
  await sshd.stop();
  rmSync(folder, { recursive: true, force: true });
}
