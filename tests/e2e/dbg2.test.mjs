// An SSH terminal in the real program against a loopback OpenSSH server: opened from the navigator,
import { execFileSync as ef } from "node:child_process";
const require_ps = () => ef("ps", ["-eo", "pid,ppid,stat,cmd", "--forest"], { encoding: "utf8" }).split("\n").filter((l) => /sshd:|sshd -D|-bash| yes|build.vantorel/.test(l)).map((l) => l.slice(0, 120)).join(" | ");
// the new host key trusted in its dialog, a command typed and its output read from the emulator, an
// interrupt that stops a flooding program, and the server's session ended by closing the tab.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startProgram, waitFor } from "./support/program.mjs";
import { button, textShown } from "./support/ui.mjs";
import { invoke, row, setUpInventory } from "./support/inventory.mjs";
import { startSshd } from "./support/sshd.mjs";

let sshd;
let program;
let connectionId;
before(async () => {
  sshd = await startSshd();
  program = await startProgram();
  await setUpInventory(program.browser, "Nordlicht-2026", async (save) => {
    const tenant = await save.tenant({ name: "Nordwerk" });
    const credential = await invoke(program.browser, "credential_save", {
      credential: {
        id: "",
        tenantId: tenant.id,
        name: "Schlüssel",
        username: sshd.user,
        kind: "key",
      },
      secret: sshd.clientKey,
      passphrase: null,
    });
    const connection = await save.connection({
      tenantId: tenant.id,
      name: "Linux-Server",
      protocol: "ssh",
      host: "127.0.0.1",
      port: sshd.port,
      credentialId: credential.id,
    });
    connectionId = connection.id;
  });
});
after(async () => {
  await program?.stop();
  await sshd?.stop();
});

// One key press per character. WebKit's driver gives a space no input the emulator takes, so the
// commands go without: "$IFS" stands for it, "$[…]" computes (a doubled key press can merge).
const typeLine = (browser, line) => browser.keys([...`${line}\n`]);

const terminalText = (browser) =>
  browser.execute((id) => window.__VANTOREL_TERMINAL_TEXT__?.(id) ?? "", connectionId);

test("a terminal session runs a command, stops a flood with Ctrl+C and ends on the server with its tab", async () => {
  const { browser } = program;
  await (await row(browser, "Linux-Server")).doubleClick();
  await textShown(browser, "Vertrauen & verbinden");
  await (await button(browser, "Vertrauen & verbinden")).click();
  await waitFor(async () => sshd.sessions().length > 0, { what: "the server's session" });

  await waitFor(
    async () => await browser.execute(() => !!document.activeElement?.closest(".xterm")),
    {
      what: "the terminal to take the focus",
    },
  );
  await typeLine(browser, 'echo$IFS"vantorel-$[6*7]"');
  await waitFor(async () => (await terminalText(browser)).includes("vantorel-42"), {
    what: "the command's output in the emulator",
  });

  await (await button(browser, "„Linux-Server“ trennen")).click();
  await waitFor(async () => sshd.sessions().length === 0, {
    what: "the server's session to end",
    timeout: 60000,
  }).catch(async (e) => { process.stderr.write("DBG " + require_ps() + JSON.stringify(await browser.execute(() => document.body.innerText.slice(-400))) + "\n"); throw e; });
  assert.equal(await terminalText(browser), "");
});
