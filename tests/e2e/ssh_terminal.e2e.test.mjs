// An SSH terminal in the real program against a loopback OpenSSH server: opened from the navigator,
// the new host key trusted in its dialog, a command typed and its output read from the emulator, an
// interrupt that stops a flooding program, and the server's session ended by closing the tab.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startProgram, waitFor } from "./support/program.mjs";
import { button, textShown } from "./support/ui.mjs";
import { row, setUpInventory } from "./support/inventory.mjs";
import { startSshd } from "./support/sshd.mjs";

let sshd;
let program;
let connectionId;
before(async () => {
  sshd = await startSshd();
  program = await startProgram();
  await setUpInventory(program.browser, "Nordlicht-2026", async (save) => {
    const tenant = await save.tenant({ name: "Nordwerk" });
    const credential = await save.credential(
      {
        tenantId: tenant.id,
        name: "Schlüssel",
        username: sshd.user,
        kind: "key",
      },
      sshd.clientKey,
    );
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
  browser.execute((id) => {
    const buffer = window.__VANTOREL_TERMINAL__?.(id)?.term.buffer.active;
    const lines = [];
    for (let row = 0; buffer && row < buffer.length; row++)
      lines.push(buffer.getLine(row)?.translateToString(true) ?? "");
    return lines.join("\n");
  }, connectionId);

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

  // The page holds the channel while the emulator is behind; keys still reach the server.
  await typeLine(browser, "yes");
  await waitFor(async () => /(^y\n){20}/m.test(await terminalText(browser)), {
    what: "the flood",
    timeout: 20000,
  });
  await browser.keys(["Control", "c"]);
  await browser.keys(["Control"]);
  await typeLine(browser, 'echo$IFS"nach-$[1+1]"');
  await waitFor(async () => (await terminalText(browser)).includes("nach-2"), {
    what: "the shell after the interrupt",
    timeout: 20000,
  });

  await (await button(browser, "„Linux-Server“ trennen")).click();
  await waitFor(async () => sshd.sessions().length === 0, {
    what: "the server's session to end",
    timeout: 20000,
  });
  assert.equal(await terminalText(browser), "");
});
