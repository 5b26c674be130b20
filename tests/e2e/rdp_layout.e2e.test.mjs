// Two Remote Desktop connections in one run of the real program against xrdp, which logs the keyboard
// layout each client names: the layout is the display's at each connect, so one set with setxkbmap
// after the first connection is the one the second names.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { once } from "node:events";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { selfSignedCertificate } from "./support/certificate.mjs";
import { spawnPeer } from "./support/peer.mjs";
import { freePort, shownWindowsNamed, sleep, startProgram, waitFor } from "./support/program.mjs";
import { row, saveRdpConnection, setUpInventory } from "./support/inventory.mjs";

const scratch = mkdtempSync(path.join(tmpdir(), "vantorel-xrdp-"));
const xrdpLog = path.join(scratch, "xrdp.log");
let xrdp;
let program;

const listening = (port) =>
  new Promise((resolve) => {
    const socket = net.connect({ host: "127.0.0.1", port }, () => {
      socket.destroy();
      resolve(true);
    });
    socket.on("error", () => resolve(false));
  });

// xrdp on loopback with a certificate and configuration of its own and no session manager: the
// layout is logged while the connection is made, before any log-on.
async function startXrdp() {
  const { key, cert } = selfSignedCertificate(scratch, "localhost");
  const port = await freePort();
  const ini = path.join(scratch, "xrdp.ini");
  writeFileSync(
    ini,
    [
      "[Globals]",
      "ini_version=1",
      "fork=false",
      `port=tcp://127.0.0.1:${port}`,
      "security_layer=tls",
      "crypt_level=high",
      `certificate=${cert}`,
      `key_file=${key}`,
      "ssl_protocols=TLSv1.2, TLSv1.3",
      "autorun=Xorg",
      "[Logging]",
      `LogFile=${xrdpLog}`,
      "LogLevel=INFO",
      "EnableSyslog=false",
      "[Xorg]",
      "name=Xorg",
      "lib=libxup.so",
      "username=ask",
      "password=ask",
      "ip=127.0.0.1",
      "port=-1",
      "code=20",
    ].join("\n") + "\n",
  );
  const child = spawnPeer("xrdp", ["--nodaemon", "--config", ini], { stdio: "ignore" });
  const deadline = Date.now() + 20000;
  while (!(await listening(port))) {
    if (child.exitCode !== null) throw new Error(`xrdp ended (${child.exitCode})`);
    if (Date.now() > deadline) throw new Error("xrdp did not listen");
    await sleep(100);
  }
  return { port, child };
}

// The layouts the clients named, in the order they connected.
const layouts = () =>
  existsSync(xrdpLog)
    ? [...readFileSync(xrdpLog, "utf8").matchAll(/keylayout:\[(0x[0-9A-Fa-f]+)\]/g)].map((m) =>
        m[1].toLowerCase(),
      )
    : [];

before(async () => {
  xrdp = await startXrdp();
  program = await startProgram();
  await setUpInventory(program.browser, "Nordlicht-2026", async (save) => {
    const tenant = await save.tenant({ name: "Nordwerk" });
    await saveRdpConnection(save, {
      tenantId: tenant.id,
      name: "Filiale",
      account: "Konto",
      port: xrdp.port,
      width: 800,
      height: 600,
    });
  });
});
after(async () => {
  await program?.stop();
  if (xrdp && xrdp.child.exitCode === null && xrdp.child.signalCode === null) {
    const ended = once(xrdp.child, "exit");
    xrdp.child.kill("SIGTERM");
    await ended;
  }
  rmSync(scratch, { recursive: true, force: true });
});

const setLayout = (layout) =>
  execFileSync("setxkbmap", ["-layout", layout], { env: program.env, stdio: "ignore" });

// Opens the connection, answering the certificate question when it comes, until xrdp has logged
// the client, then closes the tab; the layouts it named meanwhile (a reconnect names one again).
async function connectOnce() {
  const { browser } = program;
  const before = layouts().length;
  await (await row(browser, "Filiale")).doubleClick();
  await waitFor(
    () => {
      const question = shownWindowsNamed(program, "Remotedesktop: Serverzertifikat prüfen")[0];
      // "Abbrechen" has the focus, "Verbinden" is the next button.
      if (question)
        execFileSync("xdotool", ["windowfocus", "--sync", question, "key", "Tab", "Return"], {
          env: program.env,
        });
      return layouts().length > before;
    },
    { what: "xrdp to log the client's layout", timeout: 30000, interval: 500 },
  );
  await (await browser.$('//*[@role="tab"]//button[contains(@aria-label, "Filiale")]')).click();
  await waitFor(
    async () =>
      (await browser.execute(() => document.querySelectorAll('[role="tab"]').length)) === 0,
    { what: "the tab to close" },
  );
  return layouts().slice(before);
}

test("a layout set with setxkbmap between two connections of one run is the one the second names", async () => {
  setLayout("us");
  const first = await connectOnce();
  setLayout("de");
  let second;
  try {
    second = await connectOnce();
  } finally {
    setLayout("us");
  }
  assert.deepEqual(new Set(first), new Set(["0x00000409"]), first.join());
  assert.deepEqual(new Set(second), new Set(["0x00000407"]), second.join());
});
