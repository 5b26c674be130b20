// See run.sh. Drives the real program through WebDriver, started as `make run` starts it.
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { cpus } from "node:os";
import { randomBytes } from "node:crypto";
import { startProgram, waitFor } from "../../tests/e2e/support/program.mjs";
import { button } from "../../tests/e2e/support/ui.mjs";
import { row, setUpInventory } from "../../tests/e2e/support/inventory.mjs";
import { startSshd } from "../../tests/e2e/support/sshd.mjs";

const MIB = 1024 * 1024;
const total = 64 * MIB;
// Typed into the shell key by key: no space and no doubled character (see the SSH end-to-end test).
const folder = "/tmp/vtbench";

function textFile() {
  rmSync(folder, { recursive: true, force: true });
  mkdirSync(folder);
  const line = 77; // 76 base64 characters and a line feed
  const base64 = randomBytes((total / line) * 57).toString("base64");
  const lines = [];
  for (let at = 0; at < base64.length; at += 76) lines.push(base64.slice(at, at + 76));
  writeFileSync(`${folder}/text`, lines.join("\n") + "\n");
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

// The view of one connection, opened from the navigator (or its tab shown again): from its first
// output byte to the end mark parsed, with the frames it drew meanwhile. `swap` swaps the
// view's renderer for the other one before the output starts.
async function measureView(
  browser,
  name,
  connectionId,
  { trust = false, again = false, swap = false },
) {
  if (again)
    await browser.execute((id) => window.__VANTOREL_TERMINAL__(id).term.focus(), connectionId);
  else await (await row(browser, name)).doubleClick();
  if (trust) await (await button(browser, "Vertrauen & verbinden")).click();
  await waitFor(
    () =>
      browser.execute(
        (id) =>
          !!window.__VANTOREL_TERMINAL__?.(id)?.term.element?.contains(document.activeElement),
        connectionId,
      ),
    { what: `the terminal of ${name}`, timeout: 20000 },
  );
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
  const run = ++runs;
  const mark = 7 * run;
  const command = `cat$IFS${folder}/text;echo$IFS"fertig-$[7*${run}]"`;
  await browser.keys([...command]);
  await waitFor(async () => (await lastLine()).endsWith(command), { what: "the command's echo" });
  await browser.execute(
    (id, swap) => {
      const probe = window.__VANTOREL_TERMINAL__(id);
      if (swap && probe.webgl) {
        probe.webgl.dispose();
        probe.webgl = null;
      } else if (swap) {
        probe.webgl = new probe.Webgl();
        probe.term.loadAddon(probe.webgl);
      }
      if (!probe.frames) probe.term.onRender(() => probe.frames.push(performance.now()));
      probe.frames = [];
      probe.received = 0;
    },
    connectionId,
    swap,
  );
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

// A bare emulator of the same kind, size and options over the view, written as many bytes of the
// same kind of text from memory in messages of the channel's size; with the view's WebGL add-on or
// the default renderer.
function measureBare(browser, connectionId, bytes, webgl) {
  return browser.executeAsync(
    (id, bytes, webgl, done) => {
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
      const alphabet = new TextEncoder().encode(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/",
      );
      const message = new Uint8Array(64 * 1024);
      for (let i = 0; i < message.length; i++) {
        const column = i % 78;
        message[i] = column === 76 ? 13 : column === 77 ? 10 : alphabet[(i * 7919) % 64];
      }
      let frames = 0;
      other.onRender(() => frames++);
      const start = performance.now();
      let written = 0;
      const next = () => {
        if (written >= bytes) {
          other.write(new Uint8Array(0), () => {
            const seconds = (performance.now() - start) / 1000;
            other.dispose();
            host.remove();
            done({ seconds, frames });
          });
          return;
        }
        written += message.length;
        // As the view does: callbacks keep about a megabyte in flight.
        other.write(message.slice(), written % (1024 * 1024) === 0 ? next : undefined);
        if (written % (1024 * 1024) !== 0) next();
      };
      next();
    },
    connectionId,
    bytes,
    webgl,
  );
}

const loadavg = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");

// CPU seconds (user and system) so far of the program and of its web processes, from /proc.
const hertz = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));
function cpuSeconds(pid) {
  try {
    const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
    return (Number(fields[11]) + Number(fields[12])) / hertz; // utime and stime
  } catch {
    return 0;
  }
}
function webProcesses(pid) {
  const found = [];
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    const children = readFileSync(`/proc/${pid}/task/${task}/children`, "utf8").trim();
    for (const child of children ? children.split(/\s+/) : []) {
      try {
        if (readFileSync(`/proc/${child}/comm`, "utf8").startsWith("WebKitWebProces"))
          found.push(child);
      } catch {
        // ended meanwhile
      }
    }
  }
  return found;
}
function cpuNow(pid) {
  return {
    program: cpuSeconds(pid),
    web: webProcesses(pid).reduce((sum, child) => sum + cpuSeconds(child), 0),
  };
}
// Runs one measurement and adds the CPU seconds the program and its web processes spent in it.
async function withCpu(pid, measure) {
  const before = cpuNow(pid);
  const run = await measure();
  const after = cpuNow(pid);
  return { ...run, cpu: { program: after.program - before.program, web: after.web - before.web } };
}

const sshd = await startSshd();
// As `make run` starts it: WebKit composites, nothing of the tests' environment.
const program = await startProgram({ asUsersRunIt: true });
try {
  textFile();
  const { browser } = program;
  await browser.setTimeout({ script: 10 * 60 * 1000 });
  const loadBefore = loadavg();
  const ids = {};
  const names = ["Server", "Server ohne Hervorhebung"];
  await setUpInventory(browser, "Nordlicht-2026", async (save) => {
    const tenant = await save.tenant({ name: "Messung" });
    const credential = await save.credential(
      {
        tenantId: tenant.id,
        name: "Schlüssel",
        username: sshd.user,
        kind: "key",
      },
      sshd.clientKey,
    );
    for (const name of names) {
      const connection = await save.connection({
        tenantId: tenant.id,
        name,
        protocol: "ssh",
        host: "127.0.0.1",
        port: sshd.port,
        credentialId: credential.id,
        settings: name === names[1] ? { highlight: false } : {},
      });
      ids[name] = connection.id;
    }
  });
  const gl = await browser.execute(() => window.__VANTOREL_IPC__.gl ?? "(nothing)");
  const pid = program.programPid();
  const first = await withCpu(pid, () =>
    measureView(browser, names[0], ids[names[0]], { trust: true }),
  );
  const webgl = first.renderer === "WebGL";
  const bare = await withCpu(pid, () => measureBare(browser, ids[names[0]], first.bytes, webgl));
  const bareOther = await withCpu(pid, () =>
    measureBare(browser, ids[names[0]], first.bytes, !webgl),
  );
  const load = sshBeside(sshd);
  const loaded = await withCpu(pid, () =>
    measureBare(browser, ids[names[0]], first.bytes, webgl),
  ).finally(load.stop);
  // The same view with the other renderer and then with its own again, so that a drift of the
  // machine's load over the run weighs on both renderers alike.
  const other = await withCpu(pid, () =>
    measureView(browser, names[0], ids[names[0]], { again: true, swap: true }),
  );
  const again = await withCpu(pid, () =>
    measureView(browser, names[0], ids[names[0]], { again: true, swap: true }),
  );
  const view = {
    ...first,
    bytes: first.bytes + again.bytes,
    seconds: first.seconds + again.seconds,
    frames: first.frames + again.frames,
    cpu: {
      program: first.cpu.program + again.cpu.program,
      web: first.cpu.web + again.cpu.web,
    },
  };
  const plain = await withCpu(pid, () => measureView(browser, names[1], ids[names[1]], {}));
  const loadAfter = loadavg();

  const mib = (bytes, seconds) => bytes / MIB / seconds;
  const fps = (run) => (run.frames / run.seconds).toFixed(1);
  // CPU seconds per MiB shown, of the program and of its web processes.
  const perMib = (seconds, bytes) => ((seconds * MIB) / bytes).toFixed(3);
  const line = (label, bytes, run) =>
    console.log(
      `${label.padEnd(52)} ${mib(bytes, run.seconds).toFixed(1).padStart(5)} MiB/s ${fps(run).padStart(6)} frames/s` +
        `  CPU s/MiB program ${perMib(run.cpu.program, bytes)} web ${perMib(run.cpu.web, bytes)}`,
    );
  console.log(
    `${(first.bytes / MIB).toFixed(1)} MiB of SSH output (a pty's line ends); the shell says GL is ${gl}, ` +
      `so the view draws with the ${view.renderer} renderer`,
  );
  console.log(
    `machine: ${cpus().length} cores, load average ${loadBefore} before, ${loadAfter} after`,
  );
  line("view, first byte to end parsed (two runs)", view.bytes, view);
  line("  first run", first.bytes, first);
  line("  run after the other renderer's", again.bytes, again);
  line("view without the output highlighter", plain.bytes, plain);
  line(`view with the other renderer (${other.renderer})`, other.bytes, other);
  line(`bare xterm.js from memory, ${view.renderer} renderer`, first.bytes, bare);
  line(`bare xterm.js from memory, ${other.renderer} renderer`, first.bytes, bareOther);
  line(`bare, ${view.renderer} renderer, while ssh -tt cat runs`, first.bytes, loaded);
  console.log(
    `channel alone (first to last message):              ${mib(first.bytes, first.channelSeconds).toFixed(1)} MiB/s`,
  );
  console.log(`most bytes queued for the emulator:                  ${view.mostQueued}`);
  const viewRate = mib(view.bytes, view.seconds);
  // Each ratio with the frames per second and CPU seconds per MiB of its two sides beside it.
  const side = (run, bytes) =>
    `${fps(run)} frames/s, CPU s/MiB ${perMib(run.cpu.program, bytes)} + ${perMib(run.cpu.web, bytes)} web`;
  const ratio = (label, value, target, ours, theirs, theirBytes) =>
    console.log(
      `${label.padEnd(64)} ${value.toFixed(2)} (target at least ${target.toFixed(2)})\n` +
        `    view ${side(ours, view.bytes)}; against ${side(theirs, theirBytes)}`,
    );
  ratio(
    "ratio view / bare, same renderer, quiet page",
    viewRate / mib(first.bytes, bare.seconds),
    0.8,
    view,
    bare,
    first.bytes,
  );
  ratio(
    "ratio view / bare while ssh -tt cat streams beside it",
    viewRate / mib(first.bytes, loaded.seconds),
    0.9,
    view,
    loaded,
    first.bytes,
  );
  ratio(
    `ratio view ${view.renderer} / view ${other.renderer}`,
    viewRate / mib(other.bytes, other.seconds),
    1.0,
    view,
    other,
    other.bytes,
  );
} finally {
  await program.stop();
  await sshd.stop();
  rmSync(folder, { recursive: true, force: true });
}
