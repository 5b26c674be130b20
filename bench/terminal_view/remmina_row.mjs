// The Remmina row of bench/terminal_view: the program's SSH terminal against Remmina's (its VTE
// widget) on the same sshd, showing the same 64 MiB of text in the same cells, each on an X server of
// its own. A run is timed on the X screen, from a Return pressed there to the end mark painted there:
// a block in a colour the text never has, read by the probe (terminal_view_probe).
import { execFile, execFileSync } from "node:child_process";
import { once } from "node:events";
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { promisify } from "node:util";
import { waitFor } from "../../tests/e2e/support/program.mjs";
import { keyboardOf } from "../../tests/e2e/support/keyboard.mjs";
import {
  mainViewWebProcess,
  programProcesses,
  pssMiB,
} from "../../tests/e2e/support/program_processes.mjs";
import { startXvfb } from "../../tests/e2e/support/vncd.mjs";
import { spawnRemmina } from "../remmina_support/remmina.mjs";

const MIB = 1024 * 1024;
const uptime = () => execFileSync("uptime", { encoding: "utf8" }).trim();
const run = promisify(execFile);
const markColour = "fe00fe";
const rounds = Number(process.env.TERMINAL_VIEW_ROUNDS ?? 7);
const hertz = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

function statFields(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  return stat.slice(stat.lastIndexOf(") ") + 2).split(" ");
}

// Processor seconds so far of the processes (user and system); ended ones count nothing.
function cpuSeconds(pids) {
  let ticks = 0;
  for (const pid of pids) {
    try {
      const fields = statFields(pid);
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // ended
    }
  }
  return ticks / hertz;
}

// Processor seconds so far of each thread of a process, by thread name.
function threadSeconds(pid) {
  const byName = new Map();
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    try {
      // The numbered threads of a pool (llvmpipe-0, llvmpipe-1, …) count as one.
      const name = readFileSync(`/proc/${pid}/task/${task}/comm`, "utf8")
        .trim()
        .replace(/-\d+$/, "-*");
      const fields = statFields(`${pid}/task/${task}`);
      const seconds = (Number(fields[11]) + Number(fields[12])) / hertz;
      byName.set(name, (byName.get(name) ?? 0) + seconds);
    } catch {
      // ended meanwhile
    }
  }
  return byName;
}

// A process's PSS by what holds it: each file by name, the heap, and anonymous memory by the
// stretch of adjacent anonymous mappings it lies in (JavaScriptCore reserves large ones for its cages
// and its heap), the largest first.
function pssByMapping(pid) {
  const groups = new Map();
  let current = null;
  let runEnd = -1;
  let runStart = -1;
  const runs = [];
  for (const line of readFileSync(`/proc/${pid}/smaps`, "utf8").split("\n")) {
    const header = /^([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (header) {
      const [start, end] = [parseInt(header[1], 16), parseInt(header[2], 16)];
      const name = header[3];
      if (name) current = { key: name.startsWith("[") ? name : path.basename(name) };
      else {
        if (start !== runEnd) runs.push((runStart = start));
        runEnd = end;
        current = { key: runStart, end };
      }
      continue;
    }
    const pss = /^Pss:\s+(\d+) kB/.exec(line);
    if (pss && current) {
      const group = groups.get(current.key) ?? { pss: 0, size: 0 };
      group.pss += Number(pss[1]) / 1024;
      if (typeof current.key === "number") group.size = current.end - current.key;
      groups.set(current.key, group);
    }
  }
  return [...groups]
    .map(([key, { pss, size }]) => ({
      what:
        typeof key === "number"
          ? `anonymous in ${(size / 2 ** 30).toFixed(size >= 2 ** 30 ? 0 : 3)} GiB at ${key.toString(16)}`
          : key,
      pss,
    }))
    .sort((a, b) => b.pss - a.pss);
}

// The pid of the one X server this benchmark started so far (the program's desktop): Xvfb gets its
// display by -displayfd and writes no lock file, so it is found as a descendant of this process.
function onlyXServer() {
  const parents = new Map();
  const servers = [];
  for (const entry of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      parents.set(Number(entry), Number(statFields(entry)[1]));
      if (readFileSync(`/proc/${entry}/comm`, "utf8").trim() === "Xvfb")
        servers.push(Number(entry));
    } catch {
      // ended meanwhile
    }
  }
  const ours = servers.filter((pid) => {
    for (let at = pid; at > 1; at = parents.get(at) ?? 0) if (at === process.pid) return true;
    return false;
  });
  if (ours.length !== 1) throw new Error(`${ours.length} X servers of this benchmark, not one`);
  return ours[0];
}

const probe = (display, ...args) =>
  run(path.join(process.env.TERMINAL_VIEW_TOOLS, "terminal_view_probe"), args, {
    env: { ...process.env, DISPLAY: display },
  });

// One side: its display, its processes, how a command is typed into its shell, and where its mark is
// shown once a first run has put it there.
async function timedRun(side, command, bytes) {
  await side.type(command);
  const pids = side.pids();
  const before = cpuSeconds(pids);
  const eachBefore = pids.map((pid) => cpuSeconds([pid]));
  const xBefore = cpuSeconds([side.xServer]);
  let peak = 0;
  const sample = () => {
    peak = Math.max(
      peak,
      pids.reduce((sum, pid) => sum + pssMiB(pid), 0),
    );
  };
  const sampler = setInterval(sample, 200);
  let seconds;
  try {
    if (!side.mark) {
      // The first run finds the mark; it is timed only roughly and not counted.
      const started = performance.now();
      await probe(side.display, "press");
      side.mark = await waitFor(
        () =>
          probe(side.display, "locate", markColour).then(
            ({ stdout }) => stdout.trim().split(" "),
            () => null,
          ),
        { what: `the end mark on ${side.label}`, timeout: 300000, interval: 100 },
      );
      seconds = (performance.now() - started) / 1000;
    } else {
      const { stdout } = await probe(side.display, "enter", ...side.mark, markColour, "600");
      seconds = Number(stdout.trim());
    }
  } finally {
    clearInterval(sampler);
  }
  sample();
  const frames = side.frames ? await side.frames() : null;
  return {
    framesPerSecond: frames === null ? null : frames / seconds,
    rate: bytes / MIB / seconds,
    cpuPerMib: ((cpuSeconds(pids) - before) * MIB) / bytes,
    xPerMib: ((cpuSeconds([side.xServer]) - xBefore) * MIB) / bytes,
    perProcess: pids.map((pid, i) => ((cpuSeconds([pid]) - eachBefore[i]) * MIB) / bytes),
    peak,
  };
}

// Remmina with a profile of its own in a fresh home: the key's file, the sshd's host key known, the
// window in the scrolled view mode, on an X server as large as the program's.
async function startRemmina(sshd, folder, width, height) {
  const screen = await startXvfb(width, height);
  const home = path.join(folder, "remmina-home");
  mkdirSync(path.join(home, ".ssh"), { recursive: true });
  const { stdout: hostKeys } = await run("ssh-keyscan", ["-p", String(sshd.port), "127.0.0.1"]);
  writeFileSync(path.join(home, ".ssh", "known_hosts"), hostKeys);
  const key = path.join(home, "client");
  writeFileSync(key, sshd.clientKey, { mode: 0o600 });
  const { viewer, env } = spawnRemmina({
    display: screen.display,
    home,
    profile: path.join(home, "server.remmina"),
    settings: [
      "name=Server",
      "protocol=SSH",
      `server=127.0.0.1:${sshd.port}`,
      "ssh_auth=1",
      `ssh_privatekey=${key}`,
      `username=${sshd.user}`,
      `ssh_username=${sshd.user}`,
      "viewmode=1",
      "window_width=1100",
      "window_height=700",
      "window_maximize=0",
    ],
    env: { NO_AT_BRIDGE: "1" },
  });
  const xdotool = (...args) => execFileSync("xdotool", args, { env, encoding: "utf8" });
  const stop = async () => {
    if (viewer.exitCode === null && viewer.signalCode === null) {
      viewer.kill("SIGTERM");
      await once(viewer, "exit");
    }
    await screen.stop();
  };
  return { screen, viewer, xdotool, stop };
}

// Sizes Remmina's window until its terminal has the program's cells, read by `stty size` in its
// shell (the first command also waits for the shell's prompt).
async function fitRemmina(remmina, folder, cols, rows) {
  const { xdotool } = remmina;
  const window = await waitFor(
    () => {
      try {
        return xdotool("search", "--onlyvisible", "--name", "^Server$").trim().split("\n")[0];
      } catch {
        return null;
      }
    },
    { what: "Remmina's window", timeout: 60000, interval: 200 },
  );
  // The keyboard goes where the X focus is, and inside the window to the terminal once it is clicked.
  const type = (text) => {
    xdotool("windowfocus", "--sync", window);
    xdotool("mousemove", "--window", window, "300", "200", "click", "1");
    xdotool("type", "--delay", "5", text);
  };
  const sizeFile = path.join(folder, "remmina-size");
  const size = async () => {
    rmSync(sizeFile, { force: true });
    return waitFor(
      () => {
        if (!existsSync(sizeFile)) {
          type(`stty size >${sizeFile}\n`);
          return null;
        }
        const text = readFileSync(sizeFile, "utf8").trim();
        return text ? text.split(" ").map(Number) : null;
      },
      { what: "the size of Remmina's terminal", timeout: 60000, interval: 2000 },
    );
  };
  let [width, height] = [1100, 700];
  for (let attempt = 0; attempt < 8; attempt++) {
    const [haveRows, haveCols] = await size();
    if (haveRows === rows && haveCols === cols) return type;
    // About a cell at a time, the cell taken as 8 x 17 pixels: VTE rounds the cells down.
    width += (cols - haveCols) * 8;
    height += (rows - haveRows) * 17;
    xdotool("windowsize", "--sync", window, String(width), String(height));
  }
  throw new Error(`Remmina's terminal does not take ${cols} x ${rows} cells`);
}

// JavaScriptCore's log of collections (JSC_logGC=1) summed up per heap: how many of each kind, the
// heap's size when they started and after, their pauses, and what grew between them a MiB shown.
function collections(log, shownMiB) {
  const heaps = new Map();
  const pattern =
    /\[GC<(0x[0-9a-f]+)>: START \S+ (\d+)kb => (\w+)Collection.*?=> (\d+)kb, p=([\d.]+)ms/g;
  for (const [, heap, before, kind, after, pause] of log.matchAll(pattern)) {
    const sum = heaps.get(heap) ?? { kinds: {}, before: [], after: [], pause: 0, grown: 0 };
    sum.kinds[kind] = (sum.kinds[kind] ?? 0) + 1;
    if (sum.after.length) sum.grown += (Number(before) / 1024 - sum.after.at(-1)) / shownMiB;
    sum.before.push(Number(before) / 1024);
    sum.after.push(Number(after) / 1024);
    sum.pause += Number(pause);
    heaps.set(heap, sum);
  }
  return [...heaps.values()]
    .filter((sum) => sum.before.length > 1)
    .map(
      (sum) =>
        `${Object.entries(sum.kinds)
          .map(([kind, count]) => `${count} ${kind}`)
          .join(" + ")} collections, the heap ${Math.min(...sum.before).toFixed(0)}-` +
        `${Math.max(...sum.before).toFixed(0)} MiB at their start and ${Math.min(...sum.after).toFixed(0)}-` +
        `${Math.max(...sum.after).toFixed(0)} MiB after, ${sum.pause.toFixed(0)} ms paused, ` +
        `${sum.grown.toFixed(2)} MiB grown between them a MiB shown`,
    );
}

export async function remminaRow({
  program,
  sshd,
  folder,
  webBeforeTab,
  gcLog,
  showView,
  connectionId,
}) {
  const { browser } = program;
  const files = [`${folder}/text`, `${folder}/text`];
  const bytes = files.reduce((sum, file) => sum + readFileSync(file).length, 0);
  const command = `cat$IFS${files.join("$IFS")};printf$IFS'\\e[48;2;254;0;254m%9s\\e[m\\n'`;

  const pid = program.programPid();
  const web = mainViewWebProcess(pid, program.display);
  const webMappingsBefore = pssByMapping(web);
  await showView();
  const [cols, rows] = await browser.execute((id) => {
    const { term } = window.__VANTOREL_TERMINAL__(id);
    return [term.cols, term.rows];
  }, connectionId);
  keyboardOf(program).focusMain();
  const lastLine = () =>
    browser.execute((id) => {
      const buffer = window.__VANTOREL_TERMINAL__(id).term.buffer.active;
      return buffer.getLine(buffer.baseY + buffer.cursorY)?.translateToString(true) ?? "";
    }, connectionId);
  const own = {
    label: "the program",
    display: program.display,
    xServer: onlyXServer(),
    pids: () => programProcesses(pid, program.display),
    type: async (text) => {
      await waitFor(async () => /[#$] ?$/.test(await lastLine()), {
        what: "the program's prompt",
        timeout: 180000,
      });
      await browser.keys([...text]);
      await waitFor(async () => (await lastLine()).endsWith(text), { what: "the command's echo" });
      // The frames the emulator draws from here on.
      await browser.execute((id) => {
        const probe = window.__VANTOREL_TERMINAL__(id);
        if (probe.renders === undefined) probe.term.onRender(() => probe.renders++);
        probe.renders = 0;
      }, connectionId);
    },
    frames: () => browser.execute((id) => window.__VANTOREL_TERMINAL__(id).renders, connectionId),
  };

  const remmina = await startRemmina(sshd, folder, 1920, 1080);
  try {
    const typeInRemmina = await fitRemmina(remmina, folder, cols, rows);
    const other = {
      label: "Remmina",
      display: remmina.screen.display,
      xServer: remmina.screen.pid,
      pids: () => [remmina.viewer.pid],
      // Its shell echoes what is typed before the Return the probe presses.
      type: async (text) => typeInRemmina(text),
    };

    console.log(
      `\nRemmina row: ${(bytes / MIB).toFixed(1)} MiB of text a run, ${cols} x ${rows} cells, from ` +
        `Return to the end mark on the X screen; ${rounds} rounds side by side after a warm-up\n` +
        `machine: ${uptime()}`,
    );
    // Where the web process's time goes, over the program's counted runs, and what it holds after.
    const threads = new Map();
    own.measured = async (measure) => {
      const before = threadSeconds(web);
      const result = await measure();
      for (const [name, seconds] of threadSeconds(web))
        threads.set(name, (threads.get(name) ?? 0) + seconds - (before.get(name) ?? 0));
      return result;
    };
    const sides = [own, other];
    for (const side of sides) await timedRun(side, command, bytes);
    const results = { own: [], other: [] };
    const logFrom = gcLog?.().length ?? 0;
    const webAfter = [];
    for (let round = 0; round < rounds; round++) {
      const order = round % 2 ? [other, own] : [own, other];
      for (const side of order) {
        const measure = () => timedRun(side, command, bytes);
        results[side === own ? "own" : "other"].push(
          await (side.measured ? side.measured(measure) : measure()),
        );
      }
      webAfter.push(pssMiB(web));
    }

    const range = (values, digits) =>
      `${Math.min(...values).toFixed(digits)}-${Math.max(...values).toFixed(digits)}`;
    const describe = (label, list) => {
      const rates = list.map((r) => r.rate);
      const cpu = list.map((r) => r.cpuPerMib);
      const x = list.map((r) => r.xPerMib);
      const peaks = list.map((r) => r.peak);
      console.log(
        `${label.padEnd(12)} ${median(rates).toFixed(1).padStart(5)} MiB/s (${range(rates, 1)}), ` +
          `CPU s/MiB ${median(cpu).toFixed(3)} (${range(cpu, 3)}) + X server ${median(x).toFixed(3)}, ` +
          `peak PSS ${median(peaks).toFixed(0)} MiB (${range(peaks, 0)})`,
      );
    };
    console.log(`machine after: ${uptime()}`);
    describe("program", results.own);
    console.log(
      `             ${median(results.own.map((r) => r.framesPerSecond)).toFixed(1)} frames/s drawn`,
    );
    describe("Remmina", results.other);
    console.log(
      `web process PSS: ${webBeforeTab.toFixed(0)} MiB before the tab; after each round ` +
        webAfter.map((m) => m.toFixed(0)).join(" "),
    );
    const shownMiB = (rounds * bytes) / MIB;
    const perProcess = (list) =>
      list.map((r) => r.perProcess).reduce((sum, one) => sum.map((v, i) => v + one[i]));
    console.log(
      "program's processes CPU s/MiB (program, then its WebKit processes): " +
        perProcess(results.own)
          .map((seconds) => (seconds / rounds).toFixed(3))
          .join(" + "),
    );
    console.log(
      "web process CPU s/MiB by thread: " +
        [...threads]
          .sort((a, b) => b[1] - a[1])
          .slice(0, 8)
          .map(([name, seconds]) => `${name} ${(seconds / shownMiB).toFixed(3)}`)
          .join(", "),
    );
    const before = new Map(webMappingsBefore.map(({ what, pss }) => [what, pss]));
    console.log(
      "web process PSS after the rounds by mapping, MiB (and its growth since before the tab): " +
        pssByMapping(web)
          .map(({ what, pss }) => ({ what, pss, grown: pss - (before.get(what) ?? 0) }))
          .sort((a, b) => b.grown - a.grown)
          .slice(0, 10)
          .map(({ what, pss, grown }) => `${what} ${pss.toFixed(0)} (+${grown.toFixed(0)})`)
          .join(", "),
    );
    if (gcLog)
      for (const heap of collections(gcLog().slice(logFrom), shownMiB))
        console.log(`JavaScriptCore over the program's ${rounds} counted runs: ${heap}`);
    const ratio = (label, of, target) => {
      const ours = results.own.map(of);
      const theirs = results.other.map(of);
      const perRound = ours.map((value, i) => value / theirs[i]);
      console.log(
        `ratio program / Remmina, ${label.padEnd(34)} ${(median(ours) / median(theirs)).toFixed(2)} ` +
          `(target ${target}; rounds ${range(perRound, 2)})`,
      );
    };
    ratio("shown MiB/s", (r) => r.rate, "at least 2");
    ratio("CPU s/MiB", (r) => r.cpuPerMib, "at most 1");
    ratio("CPU s/MiB with the X server", (r) => r.cpuPerMib + r.xPerMib, "at most 1");
    ratio("peak PSS", (r) => r.peak, "-");
  } finally {
    await remmina.stop();
  }
}
