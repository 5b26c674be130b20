// The program's own shortcuts by real X key events (xdotool) in the real window: off while the
// host-key question of an SSH connection to a loopback sshd is shown, and the palette opened a second
// time replaces its kept query with what is typed.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { activeTab, keyboardOf } from "./support/keyboard.mjs";
import { startProgram, waitFor } from "./support/program.mjs";
import { button, textShown } from "./support/ui.mjs";
import { row, setUpInventory } from "./support/inventory.mjs";
import { saveSshdConnections, startSshd } from "./support/sshd.mjs";

let sshd;
let program;
let keys;
before(async () => {
  sshd = await startSshd();
  program = await startProgram();
  keys = keyboardOf(program);
  await setUpInventory(program.browser, "Nordlicht-2026", async (save) => {
    const tenant = await save.tenant({ name: "Nordwerk" });
    // Its host key is new to the program: connecting asks about it.
    await saveSshdConnections(save, tenant.id, sshd, ["Linux-Server"]);
    // VNC opens its tab at once, and nothing listens on this port.
    const vnc = { tenantId: tenant.id, protocol: "vnc", host: "127.0.0.1", port: 9 };
    await save.connection({ ...vnc, name: "Kasse 1", credentialId: null });
    await save.connection({ ...vnc, name: "Waage 2", credentialId: null });
    await save.connection({ ...vnc, name: "Drucker Halle 3", credentialId: null });
  });
});
after(async () => {
  await program?.stop();
  await sshd?.stop();
});

const palette = () =>
  program.browser.execute(() => document.querySelector('input[role="combobox"]')?.value ?? null);

// Records the keys the page receives, so that a marker key typed last tells that the keys before it
// have been handled.
const recordKeys = () =>
  program.browser.execute(() => {
    window.__keysSeen = [];
    window.addEventListener("keydown", (event) => window.__keysSeen.push(event.key), true);
  });
const keysSeen = () => program.browser.execute(() => window.__keysSeen);

test("Ctrl+K and Ctrl+Tab do nothing behind the host-key question, and work again once it is answered", async () => {
  const { browser } = program;
  await (await row(browser, "Kasse 1")).doubleClick();
  await waitFor(async () => (await activeTab(browser))?.includes("Kasse 1"), {
    what: "the VNC tab",
  });
  await (await row(browser, "Linux-Server")).doubleClick();
  await textShown(browser, "Vertrauen & verbinden");
  await waitFor(async () => (await activeTab(browser))?.includes("Linux-Server"), {
    what: "the SSH tab",
  });

  await recordKeys();
  keys.focusMain();
  for (const shortcut of ["ctrl+Tab", "ctrl+k"]) {
    // Shift alone does nothing: once the page saw it, it has handled the shortcut.
    const before = (await keysSeen()).length;
    keys.xdotool("key", shortcut, "shift");
    await waitFor(async () => (await keysSeen()).slice(before).includes("Shift"), {
      what: `the page to see ${shortcut}`,
    });
    const tab = await activeTab(browser);
    assert.ok(tab?.includes("Linux-Server"), `${shortcut} switched to ${tab}`);
    assert.equal(await palette(), null, `${shortcut} opened the palette`);
  }
  assert.ok(await (await button(browser, "Vertrauen & verbinden")).isDisplayed());

  // The same keys act once the question is answered.
  await (await button(browser, "Vertrauen & verbinden")).click();
  await waitFor(async () => sshd.sessions().length > 0, { what: "the server's session" });
  keys.focusMain();
  keys.xdotool("key", "ctrl+k");
  await waitFor(async () => (await palette()) !== null, { what: "the palette" });
  keys.xdotool("key", "Escape");
  await waitFor(async () => (await palette()) === null, { what: "the palette to close" });
  keys.xdotool("key", "ctrl+Tab");
  await waitFor(async () => (await activeTab(browser))?.includes("Kasse 1"), {
    what: "the next tab",
  });
});

// The query is kept only after an item ran; Escape empties it.
test("the palette opened again after a run replaces the kept query with what is typed, and Enter runs its first match", async () => {
  const { browser } = program;
  const run = async (typed, tab) => {
    keys.xdotool("type", typed);
    await waitFor(async () => (await palette())?.endsWith(typed), { what: `the query ${typed}` });
    assert.equal(await palette(), typed);
    keys.xdotool("key", "Return");
    await waitFor(async () => (await activeTab(browser))?.includes(tab), {
      what: `the tab ${tab}`,
    });
    assert.equal(await palette(), null);
  };
  keys.focusMain();
  keys.xdotool("key", "ctrl+k");
  await waitFor(async () => (await palette()) === "", { what: "the palette" });
  await run("Waage", "Waage 2");

  keys.focusMain();
  keys.xdotool("key", "ctrl+k");
  await waitFor(async () => (await palette()) === "Waage", { what: "the kept query" });
  await run("Drucker", "Drucker Halle 3");
});
