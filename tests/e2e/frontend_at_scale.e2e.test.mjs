// The front end in the real program with a large inventory: the palette's first hit and keys,
// where the keyboard focus goes after a dialog, the palette and unlocking, the connection
// editor's port bounds, the locked status bar, and the Linux words of the settings.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startProgram, waitFor, waitForMainWindow } from "./support/program.mjs";
import { addScaleProject, invoke, rowXpath, showWorkArea } from "./support/inventory.mjs";
import {
  button,
  dialogClosed,
  query,
  shown,
  textShown,
  typeInto,
  vaultButton,
} from "./support/ui.mjs";

const password = "Nordlicht-2026";
const projects = 50;
let program;

// Fifty projects of ten folders of ten SSH connections without a login. Every five hundredth
// connection gets a host with the palette test's word. Hosts are loopback names only.
const addProject = (browser, p) =>
  addScaleProject(browser, p, (n) => ({
    host: n % 500 === 123 ? `rack-nord-${n}.localhost` : `srv-${n}.localhost`,
  }));

before(async () => {
  program = await startProgram();
  const { browser } = program;
  await waitForMainWindow(browser);
  await invoke(browser, "vault_setup", { password, remember: false });
  for (let p = 0; p < projects; p++) await addProject(browser, p);
  await showWorkArea(browser);
});
after(async () => {
  await program?.stop();
});

const paletteInput = () =>
  shown(
    program.browser,
    '//input[@placeholder="Verbindung, Projekt oder Befehl suchen…"]',
    "the palette input",
  );
const highlighted = () =>
  program.browser.execute(() => {
    const input = document.querySelector('input[role="combobox"]');
    const option = document.getElementById(input?.getAttribute("aria-activedescendant") ?? "");
    return option?.getAttribute("aria-selected") === "true" ? option.textContent : null;
  });
const focused = () =>
  program.browser.execute(() => {
    const element = document.activeElement;
    return {
      row: element?.getAttribute("data-row-key") ?? null,
      selected: element?.getAttribute("aria-selected") === "true",
    };
  });
async function focusOnRow(key) {
  await waitFor(
    async () => {
      const now = await focused();
      return now.row === key && now.selected;
    },
    { what: `the focus on the selected row ${key}` },
  );
}

test("the palette shows the right first hit among 5,000 connections and keeps its keys", async () => {
  const { browser } = program;
  const { connections } = await invoke(browser, "tree_load", {});
  assert.equal(connections.length, projects * 100);
  // The palette lists connections in the order the tree holds them.
  const hits = connections.filter((c) => c.host.startsWith("rack-nord-")).map((c) => c.name);
  assert.equal(hits.length, 10);

  await browser.keys(["Control", "k"]);
  await paletteInput();
  const mounted = await browser.execute(() => document.querySelectorAll('[role="option"]').length);
  assert.ok(mounted < 50, `only the visible items are in the page, found ${mounted}`);

  // Typed as one value: separate key presses of a doubled letter can merge into one.
  await (await paletteInput()).setValue("rack-nord");
  await waitFor(async () => (await highlighted())?.startsWith(`${hits[0]}Projekt`), {
    what: "the first hit highlighted",
  });
  await browser.keys(["ArrowUp"]);
  await waitFor(async () => (await highlighted())?.startsWith(`${hits[9]}Projekt`), {
    what: "ArrowUp to wrap to the last hit",
  });
  await browser.keys(["ArrowDown"]);
  await waitFor(async () => (await highlighted())?.startsWith(`${hits[0]}Projekt`), {
    what: "ArrowDown to wrap to the first hit",
  });
  await browser.keys(["ArrowDown"]);
  await waitFor(async () => (await highlighted())?.startsWith(`${hits[1]}Projekt`), {
    what: "the second hit highlighted",
  });
  // A connection without a stored login asks for one before it connects.
  await browser.keys(["Enter"]);
  await shown(
    browser,
    `//*[@role="dialog"][.//h2[normalize-space(.)="Anmelden an ${hits[1]}"]]`,
    "the login question",
  );
  await (await button(browser, "Abbrechen")).click();
  await dialogClosed(browser, `Anmelden an ${hits[1]}`);
});

test("a port of 99999 shows the field's text and stores nothing", async () => {
  const { browser } = program;
  await browser.keys(["Control", "n"]);
  await (await button(browser, "SSH")).click();
  await typeInto(browser, "Host", "port-probe.localhost");
  const port = await typeInto(browser, "Port", "99999");
  await textShown(browser, "Port muss zwischen 0 und 65535 liegen.");
  assert.equal(await port.getAttribute("aria-invalid"), "true");
  await (await button(browser, "Speichern")).click();
  await browser.keys(["Enter"]);
  await shown(browser, '//h2[normalize-space(.)="Neue SSH-Verbindung"]', "the editor still open");
  assert.equal(
    (await browser.$$("//*[@data-native-cutout]")).length,
    0,
    "no toast with a decoding error",
  );
  assert.deepEqual(
    query(program, "SELECT id FROM connection WHERE host = 'port-probe.localhost'"),
    [],
  );
  await (await button(browser, "Abbrechen")).click();
  await dialogClosed(browser, "Neue SSH-Verbindung");
});

test("the settings name the desktop login and the keyring, not Windows", async () => {
  const { browser } = program;
  await browser.keys(["Control", ","]);
  const dialog = await shown(
    browser,
    '//*[@role="dialog"][.//h2[normalize-space(.)="Einstellungen"]]',
    "the settings",
  );
  await shown(browser, '//section[@aria-label="Desktop-Anmeldung"]', "the desktop-login section");
  await textShown(browser, "Tresor auf diesem PC automatisch mit der Desktop-Anmeldung entsperren");
  await textShown(
    browser,
    "Der Schlüssel ist im Schlüsselbund Ihres Benutzerkontos abgelegt und funktioniert nur auf diesem PC.",
  );
  const text = await dialog.getText();
  assert.doesNotMatch(text, /Windows|DPAPI/);
  await browser.keys(["Escape"]);
  await dialogClosed(browser, "Einstellungen");
});

test("the focus lands on the selected navigator row after a saved dialog, the palette's Escape and unlocking", async () => {
  const { browser } = program;
  const project = await shown(
    browser,
    `${rowXpath("Projekt 1")}[starts-with(@data-row-key, "tree:")]`,
    "the row Projekt 1",
  );
  await project.click();
  const key = await project.getAttribute("data-row-key");

  await browser.keys(["F2"]);
  await shown(browser, '//*[@role="dialog"][.//h2[normalize-space(.)="Projekt bearbeiten"]]');
  await typeInto(browser, "Name", "Projekt 1 Nord");
  await (await button(browser, "Speichern")).click();
  await dialogClosed(browser, "Projekt bearbeiten");
  await focusOnRow(key);

  await browser.keys(["Control", "k"]);
  await (await paletteInput()).setValue("server 42");
  await browser.keys(["Escape"]);
  await waitFor(async () => (await browser.$$('//input[@role="combobox"]')).length === 0, {
    what: "the palette to close",
  });
  await focusOnRow(key);

  await browser.keys(["Control", "l"]);
  await typeInto(browser, "Master-Passwort", password);
  await browser.keys(["Enter"]);
  await vaultButton(browser, "entsperrt");
  await focusOnRow(key);
});

test("the locked screen's status bar shows no connection and no host", async () => {
  const { browser } = program;
  await browser.keys(["Control", "k"]);
  await (await paletteInput()).setValue("rack-nord-123.localhost");
  await waitFor(async () => (await highlighted())?.startsWith("Server 123Projekt"), {
    what: "the connection highlighted",
  });
  await browser.keys(["Enter"]);
  await (await button(browser, "Abbrechen")).click();
  // Its text as the page holds it: the driver's rendered text leaves out the truncated line.
  const statusBar = () => browser.execute(() => document.querySelector("footer")?.textContent);
  await waitFor(async () => (await statusBar())?.includes("rack-nord-123.localhost:22"), {
    what: "the host in the status bar",
  });

  await browser.keys(["Control", "l"]);
  await vaultButton(browser, "gesperrt");
  assert.doesNotMatch(await statusBar(), /Server 123|rack-nord|:22/);
});
