// Telnet and serial consoles and key files in the real program: connections opened from the
// navigator, typed into and read in the terminal; a key file loaded into the credential editor.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { spawnPeer } from "./support/peer.mjs";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { startProgram, waitFor } from "./support/program.mjs";
import { button, choose, field, shown, typeInto } from "./support/ui.mjs";
import { row, setUpInventory } from "./support/inventory.mjs";

const password = "Nordlicht-2026";
const scratch = mkdtempSync(path.join(tmpdir(), "vantorel-consoles-"));
let program;
let telnet;
let socat;

// A device behind Telnet: asks for a login and answers each typed line in capitals.
function startTelnetDevice() {
  const server = createServer((socket) => {
    let line = "";
    socket.write("Router login: ");
    socket.on("data", (chunk) => {
      for (const byte of chunk) {
        if (byte === 0x0d) {
          socket.write(`\r\nHALLO ${line.toUpperCase()}\r\n`);
          line = "";
        } else if (byte >= 0x20 && byte < 0x7f) line += String.fromCharCode(byte);
      }
    });
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => resolve({ server, port: server.address().port })),
  );
}

// A serial device on a socat pty: it answers every byte in capitals.
function startSerialDevice(link) {
  const child = spawnPeer(
    "socat",
    ["-d", "-d", `pty,raw,echo=0,link=${link}`, "EXEC:stdbuf -o0 tr a-z A-Z"],
    { stdio: ["ignore", "ignore", "pipe"] },
  );
  return new Promise((resolve, reject) => {
    let log = "";
    child.stderr.on("data", (chunk) => {
      log += chunk;
      if (log.includes("starting data transfer loop")) resolve(child);
    });
    child.once("exit", (code) => reject(new Error(`socat exited with ${code}: ${log}`)));
  });
}

before(async () => {
  // The credential editor looks into $HOME/.ssh.
  const home = path.join(scratch, "home");
  mkdirSync(path.join(home, ".ssh"), { recursive: true });
  execFileSync("ssh-keygen", [
    "-q",
    "-t",
    "ed25519",
    "-N",
    "",
    "-f",
    path.join(home, ".ssh", "id_e2e"),
  ]);
  process.env.HOME = home;
  delete process.env.USERPROFILE;
  telnet = await startTelnetDevice();
  socat = await startSerialDevice(path.join(scratch, "ttyV0"));
  program = await startProgram();
  await setUpInventory(program.browser, password, async (save) => {
    const tenant = await save.tenant({ name: "Nordwerk" });
    await save.connection({
      tenantId: tenant.id,
      name: "Router",
      protocol: "telnet",
      host: "127.0.0.1",
      port: telnet.port,
    });
    await save.connection({
      tenantId: tenant.id,
      name: "Switch-Konsole",
      protocol: "serial",
      host: path.join(scratch, "ttyV0"),
      settings: { baudRate: "115200" },
    });
  });
});
after(async () => {
  await program?.stop();
  socat?.kill();
  telnet?.server.close();
  rmSync(scratch, { recursive: true, force: true });
});

// The text the terminal holds, read the way a user copies it: "Alles markieren", then "Kopieren" from
// its context menu, with the page's clipboard write recorded (the GPU renderer draws no text nodes).
// The terminal of the tab shown; hidden tabs keep theirs mounted.
async function shownTerminal(browser) {
  for (const screen of await browser.$$(".xterm-screen"))
    if (await screen.isDisplayed()) return screen;
  throw new Error("no terminal is shown");
}

async function terminalText(browser) {
  await browser.execute(() => {
    window.__copied = null;
    navigator.clipboard.writeText = async (text) => void (window.__copied = text);
  });
  for (const entry of ["Alles markieren", "Kopieren"]) {
    await (await shownTerminal(browser)).click({ button: "right" });
    await (
      await shown(
        browser,
        `//*[@role="menuitem"][starts-with(normalize-space(.), "${entry}")]`,
        entry,
      )
    ).click();
  }
  return (await browser.execute(() => window.__copied)) ?? "";
}

async function typeInTerminal(browser, text) {
  await (await shownTerminal(browser)).click();
  await browser.keys([...text]);
}

async function openAndType(name, typed, expected) {
  const { browser } = program;
  await (await row(browser, name)).doubleClick();
  await waitFor(async () => (await shownTerminal(browser).catch(() => null)) !== null, {
    what: `the terminal of ${name}`,
  });
  await typeInTerminal(browser, typed);
  await waitFor(async () => (await terminalText(browser)).includes(expected), {
    what: `${expected} in the terminal of ${name}`,
  });
}

test("a key file from .ssh fills the key field of the credential editor", async () => {
  const { browser } = program;
  await (
    await shown(browser, '//button[@role="menuitem"][normalize-space(.)="Extras"]', "Extras")
  ).click();
  await (
    await shown(
      browser,
      '//*[@role="menuitem"][starts-with(normalize-space(.), "Credentials")]',
      "Credentials",
    )
  ).click();
  await (await button(browser, "Neu")).click();
  await choose(browser, "Art", "SSH-Schlüssel");
  await shown(browser, '//*[normalize-space(text())="Aus .ssh laden:"]', "the key file row");
  await (await button(browser, "id_e2e")).click();
  const key = readFileSync(path.join(process.env.HOME, ".ssh", "id_e2e"), "utf8");
  const keyField = await field(
    browser,
    "Privater Schlüssel (OpenSSH, PEM oder PuTTY .ppk)",
    "textarea",
  );
  await waitFor(async () => (await keyField.getValue()) === key, { what: "the key in its field" });
  assert.equal(await (await field(browser, "Bezeichnung")).getValue(), "id_e2e");
  // The editor and the manager close unsaved.
  await browser.keys(["Escape"]);
  await browser.keys(["Escape"]);
});

test("a Telnet connection opened from the navigator is typed into and read", async () => {
  const { browser } = program;
  await openAndType("Router", "admin\r", "HALLO ADMIN");
  assert.match(await terminalText(browser), /Router login: /);
});

test("a serial connection opened from the navigator is typed into and read", async () => {
  await openAndType("Switch-Konsole", "show vlan", "SHOW VLAN");
});
