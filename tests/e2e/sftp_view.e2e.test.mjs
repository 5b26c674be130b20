// The SFTP tab in the real program against a loopback sshd with sftp-server: opened from the
// navigator, files sent both ways with F5, a conflict answered "Beide behalten", rename and delete on
// the server, a transfer to a frozen server cancelled, and a remote file opened through a recording
// desktop handler.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import {
  appendFileSync,
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { spawnPeer } from "./support/peer.mjs";
import { programPath, startProgram, viewableWindows, waitFor } from "./support/program.mjs";
import { button, shown, textShown } from "./support/ui.mjs";
import { row, setUpInventory } from "./support/inventory.mjs";
import { sftpServerPids, startSshd } from "./support/sshd.mjs";

let program;
let sshd;
let work;
let local;
let remote;
let openedLog;

// Files the program opens with their default application are recorded instead of shown.
function installFileRecorder(home) {
  const log = path.join(home.root, "opened-files.log");
  const script = path.join(home.root, "record-file.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(script, 0o755);
  writeFileSync(
    path.join(home.data, "applications", "e2e-file-recorder.desktop"),
    `[Desktop Entry]\nType=Application\nName=File recorder\nExec=${script} %f\nMimeType=text/plain;\nNoDisplay=true\n`,
  );
  appendFileSync(path.join(home.config, "mimeapps.list"), "text/plain=e2e-file-recorder.desktop\n");
  return log;
}

before(async () => {
  sshd = await startSshd();
  work = mkdtempSync(path.join(tmpdir(), "vantorel-e2e-sftp-"));
  local = path.join(work, "local");
  remote = path.join(work, "remote");
  mkdirSync(local);
  mkdirSync(remote);
  writeFileSync(path.join(local, "hello.txt"), "Hallo vom Rechner\n");
  writeFileSync(path.join(local, "dragged-up.txt"), "gezogen nach oben\n");
  writeFileSync(path.join(remote, "dragged-down.txt"), "gezogen nach unten\n");
  writeFileSync(path.join(remote, "report.txt"), "Bericht vom Server\n");
  writeFileSync(path.join(remote, "big.bin"), Buffer.alloc(4 * 1024 * 1024, 7));
  writeFileSync(path.join(remote, "old-name.txt"), "x");
  writeFileSync(path.join(remote, "doomed.txt"), "y");

  program = await startProgram();
  openedLog = installFileRecorder(program.home);
  await setUpInventory(program.browser, "Nordlicht-2026", async (save) => {
    const tenant = await save.tenant({ name: "Nordwerk" });
    const credential = await save.credential(
      {
        tenantId: tenant.id,
        name: "Schlüssel",
        username: sshd.user,
        kind: "key",
        hasSecret: false,
        hasPassphrase: false,
        notes: "",
        ownerConnectionId: null,
      },
      sshd.clientKey,
    );
    return save.connection({
      tenantId: tenant.id,
      name: "Dateiserver",
      protocol: "sftp",
      host: "127.0.0.1",
      port: sshd.port,
      credentialId: credential.id,
      settings: { localPath: local },
    });
  });
});

after(async () => {
  for (const pid of sftpServerPids()) {
    try {
      process.kill(pid, "SIGCONT");
    } catch {
      // already gone
    }
  }
  await program?.stop();
  await sshd?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

const pane = (side) => `//*[@data-file-pane="${side}"]`;
const entryXpath = (side, name) =>
  `${pane(side)}//*[@role="option"][.//span[normalize-space(.)="${name}"]]`;
const entry = (side, name) => shown(program.browser, entryXpath(side, name), `${name} (${side})`);
const fileThere = (file, what) => waitFor(() => existsSync(file), { timeout: 20000, what });

async function select(side, name) {
  await (await entry(side, name)).click();
}

// A pointer drag from the entry onto the other pane's list, in steps as a hand would move it.
async function drag(side, name, onto) {
  const from = await entry(side, name);
  const list = await shown(
    program.browser,
    `${pane(onto)}//*[@role="listbox"]`,
    `the ${onto} list`,
  );
  await program.browser
    .action("pointer", { parameters: { pointerType: "mouse" } })
    .move({ origin: from })
    .down({ button: 0 })
    .move({ origin: "pointer", x: 10, y: 0, duration: 50 })
    .move({ origin: list, duration: 200 })
    .move({ origin: list, x: 0, y: 1, duration: 50 })
    .up({ button: 0 })
    .perform();
}

test("the SFTP tab opens from the navigator and lists both sides", async () => {
  const { browser } = program;
  await (await row(browser, "Dateiserver")).doubleClick();
  await (await button(browser, "Vertrauen & verbinden")).click();
  await shown(browser, pane("remote"), "the server pane");
  await entry("local", "hello.txt");
  const address = await shown(browser, `${pane("remote")}//input[@aria-label="Adresse"]`);
  await address.click();
  await browser.keys(["Control", "a"]);
  await address.setValue(remote);
  await browser.keys(["Enter"]);
  await entry("remote", "report.txt");
  await textShown(browser, "Dateiserver · 127.0.0.1");
});

test("F5 uploads the selection; a second upload asks and keeps both", async () => {
  const { browser } = program;
  await select("local", "hello.txt");
  await browser.keys(["F5"]);
  await fileThere(path.join(remote, "hello.txt"), "the uploaded file");
  await entry("remote", "hello.txt");
  assert.equal(readFileSync(path.join(remote, "hello.txt"), "utf8"), "Hallo vom Rechner\n");

  await select("local", "hello.txt");
  await browser.keys(["F5"]);
  await textShown(browser, "Dateien bereits vorhanden");
  await textShown(browser, "„hello.txt“ existiert im Zielordner bereits.");
  await (await button(browser, "Beide behalten")).click();
  await fileThere(path.join(remote, "hello (1).txt"), "the second copy");
  assert.equal(readFileSync(path.join(remote, "hello.txt"), "utf8"), "Hallo vom Rechner\n");
});

test("dragging an entry onto the other pane copies it there", async () => {
  await drag("local", "dragged-up.txt", "remote");
  await fileThere(path.join(remote, "dragged-up.txt"), "the file dragged to the server");
  await entry("remote", "dragged-up.txt");
  await drag("remote", "dragged-down.txt", "local");
  await fileThere(path.join(local, "dragged-down.txt"), "the file dragged from the server");
  await waitFor(
    () => readFileSync(path.join(local, "dragged-down.txt"), "utf8") === "gezogen nach unten\n",
    { what: "the dragged file's content" },
  );
  assert.equal(readFileSync(path.join(remote, "dragged-up.txt"), "utf8"), "gezogen nach oben\n");
});

// A stand-in for the file manager: a window of its own that offers files as an X drag.
const dragSource = path.join(path.dirname(programPath), "vantorel-uri-drag-source");

function xdotool(...args) {
  execFileSync("xdotool", args, { env: program.env });
}

// The screen position of the program's window: the largest one on its display.
function mainWindowOrigin() {
  const [main] = viewableWindows(program.display).sort(
    (a, b) => b.width * b.height - a.width * a.height,
  );
  const info = execFileSync("xwininfo", ["-id", main.id, "-display", program.display], {
    encoding: "utf8",
  });
  return {
    x: Number(/Absolute upper-left X:\s+(-?\d+)/.exec(info)[1]),
    y: Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(info)[1]),
  };
}

function lineFrom(child, expected) {
  return new Promise((resolve, reject) => {
    let seen = "";
    child.stdout.on("data", (chunk) => {
      seen += chunk;
      if (seen.split("\n").includes(expected)) resolve();
    });
    child.on("exit", (code) => reject(new Error(`the drag source ended (${code})`)));
  });
}

// WebDriver's pointer actions stay inside the page, so they cannot start a drag in another program:
// the drag comes from a real X drag source through XTest, and the drop takes the shell's whole path
// (GTK's drag signals, "shell://file-drop", the view's hit test, local_stat, the upload).
test("files dropped from the file manager onto the server pane are uploaded", async () => {
  const { browser } = program;
  const desktop = path.join(work, "desktop");
  mkdirSync(desktop);
  const file = path.join(desktop, "from-file-manager.txt");
  writeFileSync(file, "aus dem Dateimanager\n");
  await browser.execute(() => {
    window.__e2eDrops = [];
    window.__e2eDropped = new Promise((resolve) =>
      window.__VANTOREL_IPC__.onFileDrop((drop) => {
        window.__e2eDrops.push(drop);
        if (drop.type === "drop") resolve();
      }),
    );
  });
  const source = spawnPeer(dragSource, [file], {
    env: program.env,
    stdio: ["ignore", "pipe", "pipe"],
  });
  source.stderr.pipe(process.stderr, { end: false });
  try {
    await lineFrom(source, "ready");
    const target = await browser.execute(
      (xpath) => {
        const list = document.evaluate(xpath, document, null, 9, null).singleNodeValue;
        const box = list.getBoundingClientRect();
        return { x: box.x + box.width / 2, y: box.y + box.height * 0.75 };
      },
      `${pane("remote")}//*[@role="listbox"]`,
    );
    const origin = mainWindowOrigin();
    const x = Math.round(origin.x + target.x);
    const y = Math.round(origin.y + target.y);
    xdotool("mousemove", "50", "50");
    xdotool("mousedown", "1");
    xdotool("mousemove", "70", "70");
    // Moved until the window reports the drag over it, so the drop is not let go before GTK's
    // drag protocol has reached the window.
    let step = 0;
    await waitFor(
      async () => {
        xdotool("mousemove", String(x), String(y + (step++ % 2)));
        return browser.execute(() => window.__e2eDrops.some((drop) => drop.type === "over"));
      },
      // The pointer must go on moving until GTK reports the drag; only a failed test waits long.
      { timeout: 60000, what: "the drag over the window" },
    );
    xdotool("mouseup", "1");
    // The drop's own event ends this wait, however long the drag protocol takes on a busy machine;
    // the script time-out only ends a failed test.
    const { script } = await browser.getTimeouts();
    await browser.setTimeout({ script: 120000 });
    try {
      await browser.executeAsync((done) => window.__e2eDropped.then(() => done(true)));
    } finally {
      await browser.setTimeout({ script });
    }
    await fileThere(path.join(remote, "from-file-manager.txt"), "the dropped file on the server");
    await waitFor(
      () =>
        readFileSync(path.join(remote, "from-file-manager.txt"), "utf8") ===
        "aus dem Dateimanager\n",
      { what: "the dropped file's content" },
    );
  } finally {
    source.kill();
  }
});

test("F5 on the server side downloads into the local folder", async () => {
  const { browser } = program;
  await select("remote", "report.txt");
  await browser.keys(["F5"]);
  await fileThere(path.join(local, "report.txt"), "the downloaded file");
  await waitFor(
    () => readFileSync(path.join(local, "report.txt"), "utf8") === "Bericht vom Server\n",
    {
      what: "the whole content",
    },
  );
  await entry("local", "report.txt");
});

test("rename and delete on the server", async () => {
  const { browser } = program;
  await select("remote", "old-name.txt");
  await browser.keys(["F2"]);
  await shown(browser, `${pane("remote")}//input[@aria-label="Name"]`, "the name field");
  // Typed into the focused field: clearing it through WebDriver would leave it, which commits.
  await browser.keys(["Control", "a"]);
  await browser.keys("new-name.txt".split(""));
  await browser.keys(["Enter"]);
  await fileThere(path.join(remote, "new-name.txt"), "the renamed file");
  assert.equal(existsSync(path.join(remote, "old-name.txt")), false);
  await entry("remote", "new-name.txt");

  await select("remote", "doomed.txt");
  await browser.keys(["Delete"]);
  await textShown(browser, "Endgültig löschen?");
  await textShown(browser, "„doomed.txt“ wird auf dem Server endgültig gelöscht.");
  await (await button(browser, "Löschen")).click();
  await waitFor(() => !existsSync(path.join(remote, "doomed.txt")), { what: "the deletion" });
});

// The server is frozen before the transfer starts, so the cancel has to end requests still waiting.
test("a transfer from a frozen server ends as cancelled, leaving nothing partial", async () => {
  const { browser } = program;
  await select("remote", "big.bin");
  const frozen = sftpServerPids();
  assert.ok(frozen.length > 0, "an sftp-server process runs");
  for (const pid of frozen) process.kill(pid, "SIGSTOP");
  try {
    await browser.keys(["F5"]);
    await (await button(browser, "Abbrechen")).click();
    // The cancel ends requests already waiting on the frozen server, well before their timeout.
    await waitFor(
      async () =>
        (await browser.$$('//*[@data-transfer]//*[normalize-space(text())="abgebrochen"]')).length >
        0,
      { timeout: 10000, what: "the cancelled transfer" },
    );
  } finally {
    for (const pid of frozen) process.kill(pid, "SIGCONT");
  }
  assert.deepEqual(
    readdirSync(local).filter((name) => name.includes("big")),
    [],
  );
});

test("a remote file opens from a fresh temporary folder with its default application", async () => {
  const { browser } = program;
  await (await entry("remote", "report.txt")).doubleClick();
  await waitFor(() => existsSync(openedLog) && readFileSync(openedLog, "utf8").trim() !== "", {
    timeout: 20000,
    what: "the opened file",
  });
  const opened = readFileSync(openedLog, "utf8").trim().split("\n").at(-1);
  assert.equal(path.basename(opened), "report.txt");
  assert.match(path.basename(path.dirname(opened)), /^[0-9a-f]{8}$/);
  assert.equal(readFileSync(opened, "utf8"), "Bericht vom Server\n");
});
