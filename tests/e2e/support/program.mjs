// Starts the real program for one test file: Xvfb, a private D-Bus session, WebKitWebDriver and
// `vantorel --automation` with a fresh data directory, then a classic WebDriver session on its main view.
// Every peer is started here and stopped by stop(); one that cannot start fails the tests.
import { execFileSync } from "node:child_process";
import {
  existsSync,
  mkdtempSync,
  mkdirSync,
  writeFileSync,
  rmSync,
  chmodSync,
  readFileSync,
  realpathSync,
} from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { remote } from "webdriverio";
import { spawnPeer } from "./peer.mjs";
import { startSecretService } from "./secretService.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
export const programPath = path.resolve(
  process.env.VANTOREL_BIN ?? path.join(here, "..", "..", "..", "build", "vantorel"),
);

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Resolves with the first line a child prints on the given stream.
function firstLine(child, stream, what) {
  return new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error(`${what} printed nothing`)), 10000);
    child[stream].on("data", (chunk) => {
      text += chunk;
      const end = text.indexOf("\n");
      if (end >= 0) {
        clearTimeout(timer);
        resolve(text.slice(0, end).trim());
      }
    });
    child.once("exit", (code) => reject(new Error(`${what} exited with ${code}`)));
  });
}

async function waitForPort(port, child, what) {
  const deadline = Date.now() + 15000;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`${what} exited with ${child.exitCode}`);
    try {
      const response = await fetch(`http://127.0.0.1:${port}/status`);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await sleep(100);
  }
  throw new Error(`${what} did not start`);
}

// A desktop handler for web and mail links that records each address it is given, so that the
// opener's hand-over can be seen, and beside it (`<log>.environ`) the environment it was started with.
function installLinkRecorder(home) {
  const applications = path.join(home.data, "applications");
  mkdirSync(applications, { recursive: true });
  const log = path.join(home.root, "opened.log");
  const script = path.join(home.root, "record-link.sh");
  writeFileSync(script, `#!/bin/sh\nenv > '${log}.environ'\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(script, 0o755);
  writeFileSync(
    path.join(applications, "e2e-link-recorder.desktop"),
    `[Desktop Entry]\nType=Application\nName=Link recorder\nExec=${script} %u\n` +
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\nNoDisplay=true\n",
  );
  writeFileSync(
    path.join(home.config, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=e2e-link-recorder.desktop\n" +
      "x-scheme-handler/https=e2e-link-recorder.desktop\nx-scheme-handler/mailto=e2e-link-recorder.desktop\n",
  );
  return log;
}

// A private desktop for one program: Xvfb, a D-Bus session (with `secretService`, a gnome-keyring on
// it) and the environment the program runs in, with fresh XDG folders and data directory.
// With `asUsersRunIt`, the program gets no environment of the tests' own beyond the desktop itself:
// WebKit composites as it does for `make run` (a benchmark measures what users see). `screen` is
// Xvfb's screen ("WxHxD"); `prepare(desktop)` runs on the desktop before the program starts (a window
// manager, X resources) and may push the peers it starts onto desktop.children.
async function startDesktop({
  secretService = false,
  asUsersRunIt = false,
  screen = "1920x1080x24",
  prepare,
} = {}) {
  const root = mkdtempSync(path.join(tmpdir(), "vantorel-e2e-"));
  const home = {
    root,
    data: path.join(root, "xdg-data"),
    config: path.join(root, "xdg-config"),
    appData: path.join(root, "app-data"),
  };
  for (const dir of [home.data, home.config]) mkdirSync(dir, { recursive: true });
  const linkLog = installLinkRecorder(home);
  const children = [];

  const stop = async () => {
    const running = children.filter(
      (child) => child.exitCode === null && child.signalCode === null,
    );
    const ended = running.map((child) => new Promise((resolve) => child.once("exit", resolve)));
    for (const child of [...running].reverse()) child.kill("SIGTERM");
    // Each peer has ended before its folders go; its supervisor gives it 5 s before SIGKILL.
    await Promise.all(ended);
    // A process that a peer started and left behind may still hold the peer's output open.
    for (const child of children)
      for (const stream of [child.stdout, child.stderr]) stream?.destroy();
    rmSync(root, { recursive: true, force: true });
  };

  try {
    const xvfb = spawnPeer(
      "Xvfb",
      // -noreset: X resources and settings a test sets before the program connects stay.
      ["-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"],
      {
        stdio: ["ignore", "pipe", "ignore"],
      },
    );
    children.push(xvfb);
    const display = `:${await firstLine(xvfb, "stdout", "Xvfb")}`;

    // Services the bus starts (the accessibility bus among them) keep their sockets in this
    // desktop's own runtime folder, so that they end with it and no other run reaches them.
    const runtime = path.join(root, "runtime");
    mkdirSync(runtime, { mode: 0o700 });
    const dbus = spawnPeer("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
      env: { ...process.env, XDG_RUNTIME_DIR: runtime },
      stdio: ["ignore", "pipe", "ignore"],
    });
    children.push(dbus);
    const bus = await firstLine(dbus, "stdout", "dbus-daemon");
    if (secretService) children.push(await startSecretService(bus, root));

    const env = {
      ...process.env,
      DISPLAY: display,
      DBUS_SESSION_BUS_ADDRESS: bus,
      VANTOREL_DATA_DIR: home.appData,
      XDG_DATA_HOME: home.data,
      XDG_CONFIG_HOME: home.config,
      XDG_CACHE_HOME: path.join(root, "cache"),
      GDK_BACKEND: "x11",
      ...(asUsersRunIt ? {} : { WEBKIT_DISABLE_COMPOSITING_MODE: "1" }),
      // The accessibility bridge's connection to this private bus never answers, and its synchronous
      // calls can hold up the UI thread; the tests drive the program without it.
      NO_AT_BRIDGE: "1",
    };
    const desktop = { display, env, home, linkLog, children, stop };
    await prepare?.(desktop);
    return desktop;
  } catch (error) {
    await stop();
    throw error;
  }
}

// The program started directly, without a WebDriver session, on a desktop of its own; `env(home)` is
// laid over the desktop's environment. exited resolves with the exit code and what it wrote on stderr.
export async function startPlainProgram({
  env: extra = () => ({}),
  binary = programPath,
  args = [],
  screen,
  prepare,
} = {}) {
  const desktop = await startDesktop({ screen, prepare });
  const env = { ...desktop.env, ...extra(desktop.home) };
  const child = spawnPeer(binary, args, { env, stdio: ["ignore", "ignore", "pipe"] });
  desktop.children.push(child);
  await child.peerPid;
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  // "close" comes once standard error has been read to its end as well.
  const exited = new Promise((resolve) =>
    child.once("close", (code, signal) => resolve({ code, signal, stderr })),
  );
  return { ...desktop, env, child, startedAt: Date.now(), exited };
}

// With `recordExit`, the driver starts the program through a script that writes its exit code to a
// file, read by exitCode() (null while it runs). `env(home)` is laid over the desktop's environment;
// `program` is the executable started (an installed one, say).
export async function startProgram({
  secretService = false,
  recordExit = false,
  asUsersRunIt = false,
  screen,
  prepare,
  program = programPath,
  env: extra = () => ({}),
} = {}) {
  const desktop = await startDesktop({ secretService, asUsersRunIt, screen, prepare });
  const { display, home, linkLog, children, stop } = desktop;
  const env = { ...desktop.env, ...extra(home) };
  try {
    const exitFile = path.join(home.root, "exit-code");
    let binary = program;
    if (recordExit) {
      binary = path.join(home.root, "run-recording-exit.sh");
      writeFileSync(binary, `#!/bin/sh\n'${program}' "$@"\necho $? > '${exitFile}'\n`);
      chmodSync(binary, 0o755);
    }
    const port = await freePort();
    const driver = spawnPeer("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
      env,
      stdio: ["ignore", "ignore", "pipe"],
    });
    children.push(driver);
    let driverLog = "";
    driver.stderr.on("data", (chunk) => (driverLog += chunk));
    await waitForPort(port, driver, "WebKitWebDriver");
    await driver.peerPid;

    const startedAt = Date.now();
    const browser = await remote({
      hostname: "127.0.0.1",
      port,
      logLevel: "silent",
      connectionRetryCount: 0,
      capabilities: {
        "wdio:enforceWebDriverClassic": true,
        "webkitgtk:browserOptions": { binary, args: ["--automation"] },
      },
    });

    return {
      browser,
      programStartedAt: () => processStartedAt(driver.pid, program),
      programPid: () => programPid(driver.pid, program),
      programPeakMemoryKiB: () => programPeakMemoryKiB(driver.pid, program),
      display,
      env,
      home,
      linkLog,
      startedAt,
      driverLog: () => driverLog,
      exitCode: () => (existsSync(exitFile) ? Number(readFileSync(exitFile, "utf8")) : null),
      stop: async () => {
        await browser.deleteSession().catch(() => {});
        await stop();
      },
    };
  } catch (error) {
    await stop();
    throw error;
  }
}

// The pid of the program that the driver launched.
function programPid(driverPid, program) {
  const children = readFileSync(`/proc/${driverPid}/task/${driverPid}/children`, "utf8")
    .trim()
    .split(/\s+/);
  const pid = children.find((child) => {
    try {
      return realpathSync(`/proc/${child}/exe`) === realpathSync(program);
    } catch {
      return false;
    }
  });
  if (!pid) throw new Error("the program is not running");
  return pid;
}

// When the program that the driver launched started, in epoch milliseconds, from /proc.
function processStartedAt(driverPid, program) {
  const pid = programPid(driverPid, program);
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  const ticks = Number(fields[19]); // starttime, the 22nd field
  const bootSeconds = Number(/btime (\d+)/.exec(readFileSync("/proc/stat", "utf8"))[1]);
  const hertz = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));
  return bootSeconds * 1000 + (ticks * 1000) / hertz;
}

export async function waitForMainWindow(browser) {
  const visible = async () => {
    try {
      return (await browser.execute(() => document.visibilityState)) === "visible";
    } catch (error) {
      // The driver may reach the view while its first page still replaces the blank one.
      if (/unload event|no such frame/i.test(String(error))) return false;
      throw error;
    }
  };
  await waitFor(visible, { timeout: 15000, what: "the main window" });
}

// The ids of the shown windows of the program's display titled `name` (GTK dialogs outside the page).
export function shownWindowsNamed(program, name) {
  try {
    const ids = execFileSync("xdotool", ["search", "--onlyvisible", "--name", name], {
      env: program.env,
      encoding: "utf8",
    });
    return ids.trim().split("\n").filter(Boolean);
  } catch {
    return []; // xdotool fails when it finds nothing
  }
}

// The mapped top-level windows of the display with their sizes, from the X server itself.
export function viewableWindows(display) {
  const tree = execFileSync("xwininfo", ["-root", "-children", "-display", display], {
    encoding: "utf8",
  });
  const ids = [...tree.matchAll(/^\s+(0x[0-9a-f]+)/gm)].map((match) => match[1]);
  const windows = [];
  for (const id of ids) {
    let info;
    try {
      info = execFileSync("xwininfo", ["-id", id, "-display", display], {
        encoding: "utf8",
        stdio: ["ignore", "pipe", "ignore"],
      });
    } catch {
      continue; // gone meanwhile
    }
    if (!/Map State: IsViewable/.test(info)) continue;
    const width = Number(/Width: (\d+)/.exec(info)[1]);
    const height = Number(/Height: (\d+)/.exec(info)[1]);
    // GTK's own helper windows are 1 x 1 or 10 x 10 and off screen.
    if (width <= 10 && height <= 10) continue;
    windows.push({ id, width, height });
  }
  return windows;
}

// The sizes of the mapped top-level windows, "W x H" without spaces, sorted.
export function windowSizes(display) {
  return viewableWindows(display)
    .map((w) => `${w.width}x${w.height}`)
    .sort();
}

// Runs fn in the main page and returns its result; fn receives the page's IPC object.
export async function inPage(browser, fn, ...args) {
  return browser.executeAsync(
    `const done = arguments[arguments.length - 1];
     Promise.resolve((${fn.toString()})(window.__VANTOREL_IPC__, ...Array.from(arguments).slice(0, -1)))
       .then((value) => done({ fulfilled: true, value }), (reason) => done({ fulfilled: false, reason: String(reason) }))`,
    ...args,
  );
}

export async function waitFor(
  predicate,
  { timeout = 10000, interval = 100, what = "condition" } = {},
) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await predicate();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

// The peak resident memory of the program that the driver launched, in KiB, from /proc.
function programPeakMemoryKiB(driverPid, program) {
  const pid = programPid(driverPid, program);
  return Number(/VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
}
