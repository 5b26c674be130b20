// The application frame in the real program: the start view and status bar, the command palette,
// session tabs, full screen with F11, and the navigator width kept across a restart.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync, statSync } from "node:fs";
import path from "node:path";
import { startProgram, waitFor, waitForMainWindow } from "./support/program.mjs";
import { button, shown, textShown, typeInto, vaultButton } from "./support/ui.mjs";
import { row, setUpInventory } from "./support/inventory.mjs";

const password = "Nordlicht-2026";
let program;
before(async () => {
  program = await startProgram();
  await setUpInventory(program.browser, password, async (save) => {
    const tenant = await save.tenant({ name: "Nordwerk" });
    // VNC asks for no login up front, so connecting opens a tab at once; nothing listens on these
    // loopback ports, so each session ends at once with a refused connection.
    for (const [name, host] of [
      ["Kasse 1", "127.0.0.1"],
      ["Kasse 2", "127.0.0.2"],
      ["Kasse 3", "127.0.0.3"],
    ])
      await save.connection({ tenantId: tenant.id, name, protocol: "vnc", host, port: 9 });
  });
});
after(async () => {
  await program?.stop();
});

const tabs = (browser) =>
  browser.execute(() =>
    [...document.querySelectorAll('[role="tablist"] [role="tab"]')].map((tab) => ({
      name: tab.textContent.trim(),
      active: tab.getAttribute("aria-selected") === "true",
    })),
  );
const activeTab = async (browser) => (await tabs(browser)).find((tab) => tab.active)?.name;

// Whether WebKit's files in the data folder hold this text yet; local storage keeps it as UTF-16.
function storedByWebKit(text) {
  const dir = path.join(program.home.appData, "webview");
  const wanted = Buffer.from(text, "utf16le");
  return readdirSync(dir, { recursive: true }).some((name) => {
    try {
      const file = path.join(dir, name);
      return statSync(file).isFile() && readFileSync(file).includes(wanted);
    } catch {
      return false; // replaced meanwhile
    }
  });
}

const paletteInput = () =>
  shown(
    program.browser,
    '//input[@placeholder="Verbindung, Projekt oder Befehl suchen…"]',
    "the palette input",
  );
const paletteOpen = async () =>
  (await program.browser.$$('//*[@role="dialog"][.//input[@role="combobox"]]')).length > 0;

test("the start view and the status bar", async () => {
  const { browser } = program;
  await textShown(browser, "Verbindung im Navigator auswählen – Doppelklick verbindet.");
  await textShown(browser, "Tipp: Mit Strg+K finden Sie jede Verbindung und jeden Befehl.");
  await button(browser, "Neue Verbindung");
  await textShown(browser, "Keine aktiven Sitzungen");
  await vaultButton(browser, "entsperrt");
  await textShown(browser, "Verbindung suchen oder Befehl…");
});

test("the palette finds a connection, says when nothing matches and remembers a used query", async () => {
  const { browser } = program;
  await browser.keys(["Control", "k"]);
  // Typed as one value: separate key presses of a doubled letter can merge into one.
  // Record ids are part of the searched text, so the query names the host rather than a digit.
  await (await paletteInput()).setValue("kasse 127.0.0.2");
  const highlighted = () =>
    browser.execute(
      () => document.querySelector('[role="option"][aria-selected="true"]')?.textContent,
    );
  await waitFor(async () => (await highlighted())?.startsWith("Kasse 2"), {
    what: "Kasse 2 highlighted",
  });
  await browser.keys(["Enter"]);
  await waitFor(async () => !(await paletteOpen()), { what: "the palette to close" });
  // The state at the end depends on the VNC view, so only the connection's part is compared.
  await shown(
    browser,
    '//footer//*[starts-with(normalize-space(.), "Kasse 2 · VNC · 127.0.0.2:9 · ")]',
    "the status line",
  );

  await browser.keys(["Control", "k"]);
  assert.equal(await (await paletteInput()).getValue(), "kasse 127.0.0.2");
  await (await paletteInput()).addValue("xyz");
  await textShown(browser, "Nichts gefunden.");
  await browser.keys(["Escape"]);
  await waitFor(async () => !(await paletteOpen()), { what: "the palette to close" });
  await browser.keys(["Control", "k"]);
  assert.equal(await (await paletteInput()).getValue(), "");
  await browser.keys(["Escape"]);
});

test("tabs open in order, Ctrl+Tab cycles them and closing the selected one selects its neighbour", async () => {
  const { browser } = program;
  for (const name of ["Kasse 1", "Kasse 3"]) await (await row(browser, name)).doubleClick();
  await waitFor(async () => (await tabs(browser)).length === 3, { what: "three tabs" });
  assert.deepEqual(
    (await tabs(browser)).map((tab) => tab.name),
    ["Kasse 2", "Kasse 1", "Kasse 3"],
  );
  assert.equal(await activeTab(browser), "Kasse 3");

  await browser.keys(["Control", "Tab"]);
  await waitFor(async () => (await activeTab(browser)) === "Kasse 2", {
    what: "Ctrl+Tab to wrap to the first tab",
  });
  await browser.keys(["Control", "Tab"]);
  await waitFor(async () => (await activeTab(browser)) === "Kasse 1", { what: "the second tab" });
  await browser.keys(["Control", "Shift", "Tab"]);
  await waitFor(async () => (await activeTab(browser)) === "Kasse 2", {
    what: "Ctrl+Shift+Tab back",
  });

  await (await button(browser, "„Kasse 2“ trennen")).click();
  await waitFor(async () => (await tabs(browser)).length === 2, { what: "the tab to close" });
  assert.deepEqual(await tabs(browser), [
    { name: "Kasse 1", active: true },
    { name: "Kasse 3", active: false },
  ]);
  await textShown(browser, "0 von 2 Sitzungen verbunden");
});

// The display has no window manager, so only the page's side of full screen can be seen here.
test("F11 switches to full screen without title bar, navigator and status bar, and back", async () => {
  const { browser } = program;
  const chrome = () =>
    browser.execute(() => ({
      menubar: document.querySelectorAll('[role="menubar"]').length,
      navigator: document.querySelectorAll('[role="tree"]').length,
      statusBar: document.querySelectorAll("footer").length,
      strip: document.querySelectorAll("[data-fullscreen-strip]").length,
    }));
  await browser.keys(["F11"]);
  await waitFor(async () => (await chrome()).strip === 1, { what: "full screen" });
  assert.deepEqual(await chrome(), { menubar: 0, navigator: 0, statusBar: 0, strip: 1 });
  await browser.keys(["F11"]);
  await waitFor(async () => (await chrome()).menubar === 1, { what: "the frame to come back" });
  assert.deepEqual(await chrome(), { menubar: 1, navigator: 1, statusBar: 1, strip: 0 });
});

test("the navigator keeps its width across a restart of the program", async () => {
  const { browser } = program;
  const width = () =>
    browser.execute(
      () => document.querySelector("aside[data-navigator]").getBoundingClientRect().width,
    );
  assert.equal(await width(), 280);
  const handle = await shown(
    browser,
    '//aside[@data-navigator]//*[@role="separator"]',
    "the resize handle",
  );
  await browser
    .action("pointer", { parameters: { pointerType: "mouse" } })
    .move({ origin: handle })
    .down({ button: 0 })
    .move({ origin: "pointer", x: 60, y: 0, duration: 100 })
    .move({ origin: "pointer", x: 60, y: 0, duration: 100 })
    .up({ button: 0 })
    .perform();
  await waitFor(async () => (await width()) === 400, { what: "the wider navigator" });
  // WebKit writes local storage to disk a while later; the restart must come after that.
  await waitFor(() => storedByWebKit('"sidebarWidth":400'), { what: "the width on disk" });

  await browser.reloadSession();
  await waitForMainWindow(browser);
  await typeInto(browser, "Master-Passwort", password);
  await browser.keys(["Enter"]);
  await vaultButton(browser, "entsperrt");
  await shown(browser, "//aside[@data-navigator]", "the navigator");
  assert.equal(await width(), 400);
});
