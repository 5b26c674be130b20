// An SFTP tab in the real program whose loopback sshd dies: the tab, its dot and the status bar leave
// "Verbunden", the tab shows its end with the reason and "Neu verbinden", which has the keyboard, and
// once the server listens again on the same port Enter opens the session afresh.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { keyboardOf } from "./support/keyboard.mjs";
import { startProgram, waitFor } from "./support/program.mjs";
import { row, setUpInventory } from "./support/inventory.mjs";
import { saveSshdConnections, startSshd } from "./support/sshd.mjs";
import { button, shown, textShown } from "./support/ui.mjs";

let sshd;
let program;
let remote;

before(async () => {
  sshd = await startSshd();
  remote = mkdtempSync(path.join(tmpdir(), "vantorel-e2e-sftp-end-"));
  chmodSync(remote, 0o755);
  writeFileSync(path.join(remote, "bericht.txt"), "Bericht\n");
  program = await startProgram();
  await setUpInventory(program.browser, "Nordlicht-2026", async (save) => {
    const tenant = await save.tenant({ name: "Nordwerk" });
    await saveSshdConnections(
      save,
      tenant.id,
      sshd,
      ["Dateiablage"],
      () => ({ remotePath: remote }),
      "sftp",
    );
  });
});
after(async () => {
  await program?.stop();
  await sshd?.stop();
  if (remote) rmSync(remote, { recursive: true, force: true });
});

const remoteFile = () =>
  shown(
    program.browser,
    `//*[@data-file-pane="remote"]//*[@role="option"][.//span[normalize-space(.)="bericht.txt"]]`,
    "bericht.txt on the server",
  );

// What the tab strip, the tab's dot and the status bar say of the session.
const sayings = () =>
  program.browser.execute(() => {
    const tab = document.querySelector('[role="tab"][aria-selected="true"]');
    const dot = tab?.querySelector("span.rounded-full");
    return {
      tab: tab?.getAttribute("title")?.split(" · ").pop() ?? null,
      dot: dot?.className.match(/\bbg-(ok|warn|fg-subtle|danger)\b/)?.[1] ?? null,
      status: document.querySelector("footer")?.textContent ?? "",
    };
  });

test("an SFTP tab whose server died says so, and opens again with Neu verbinden once the server is back", async () => {
  const { browser } = program;
  await (await row(browser, "Dateiablage")).doubleClick();
  await (await button(browser, "Vertrauen & verbinden")).click();
  await remoteFile();
  const connected = await sayings();
  assert.equal(connected.tab, "Verbunden");
  assert.equal(connected.dot, "ok");
  assert.match(connected.status, /1 von 1 Sitzung verbunden/);

  await sshd.end();
  // The connection's end is seen at once; the bound only tells it from never.
  const ended = await waitFor(
    async () => {
      const now = await sayings();
      return now.tab === "Verbunden" ? null : now;
    },
    { what: "the tab to leave Verbunden", timeout: 20000 },
  ).catch(async (error) => {
    throw new Error(`${error.message}; it says ${JSON.stringify(await sayings())}`);
  });
  assert.deepEqual(
    { tab: ended.tab, dot: ended.dot, status: /0 von 1 Sitzung verbunden/.test(ended.status) },
    { tab: "Getrennt", dot: "fg-subtle", status: true },
  );
  await textShown(browser, "Verbindung getrennt");
  await textShown(browser, "Die Verbindung zum Server ist unterbrochen.");

  await sshd.restart();
  // The ended tab's keys go to "Neu verbinden": Enter opens the session again.
  await button(browser, "Neu verbinden");
  await waitFor(
    () => browser.execute(() => document.activeElement?.textContent === "Neu verbinden"),
    { what: "Neu verbinden to have the keyboard" },
  );
  const keys = keyboardOf(program);
  keys.focusMain();
  keys.xdotool("key", "Return");
  await remoteFile();
  await waitFor(async () => (await sayings()).tab === "Verbunden", { what: "Verbunden again" });
  assert.match((await sayings()).status, /1 von 1 Sitzung verbunden/);
});
