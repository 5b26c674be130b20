// The record and connection editors in the real program: a project, a folder, an SSH connection
// and one credential of each kind, made through the dialogs and found in the navigator and in
// the database.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startProgram, waitFor } from "./support/program.mjs";
import {
  button,
  choose,
  dialogClosed,
  field,
  navigatorNames,
  openTab,
  query,
  setUpVault,
  shown,
  typeInto,
} from "./support/ui.mjs";

let program;
before(async () => {
  program = await startProgram();
  await setUpVault(program.browser, "Nordlicht-2026");
});
after(async () => {
  await program?.stop();
});

const live = (table, columns) =>
  query(program, `SELECT ${columns} FROM ${table} WHERE deleted_at IS NULL`);
const save = async () => (await button(program.browser, "Speichern")).click();

async function inNavigator(name) {
  await waitFor(
    async () => (await navigatorNames(program.browser)).some((row) => row.startsWith(name)),
    {
      what: `${name} in the navigator`,
    },
  );
}

async function menu(menuName, entry) {
  const { browser } = program;
  await (
    await shown(browser, `//button[@role="menuitem"][normalize-space(.)="${menuName}"]`, menuName)
  ).click();
  await (
    await shown(
      browser,
      `//*[@role="menuitem"][starts-with(normalize-space(.), "${entry}")]`,
      entry,
    )
  ).click();
}

test("a new project and a folder in it", async () => {
  const { browser } = program;
  await (await button(browser, "Neues Projekt")).click();
  await typeInto(browser, "Name", "  Nordwerk ");
  await save();
  await dialogClosed(browser, "Neues Projekt");
  await inNavigator("Nordwerk");

  await browser.keys(["Control", "Shift", "n"]);
  await typeInto(browser, "Name", "Server");
  await browser.keys(["Enter"]);
  await dialogClosed(browser, "Neuer Ordner");
  await inNavigator("Server");

  const [tenant] = live("tenant", "id, name");
  assert.equal(tenant.name, "Nordwerk");
  assert.deepEqual(live("folder", "tenant_id, parent_id, name"), [
    { tenant_id: tenant.id, parent_id: null, name: "Server" },
  ]);
});

test("a new SSH connection starts from its defaults", async () => {
  const { browser } = program;
  await browser.keys(["Control", "n"]);
  await (await button(browser, "SSH")).click();
  await shown(browser, '//h2[normalize-space(.)="Neue SSH-Verbindung"]', "the SSH editor");
  await typeInto(browser, "Name", "web01");
  await typeInto(browser, "Host", "10.0.0.20");
  assert.equal(await (await field(browser, "Port")).getValue(), "22");
  await openTab(browser, "SSH");
  for (const [label, value] of [
    ["Keepalive (Sekunden)", "30"],
    ["Schriftgröße", "14"],
    ["Zeilen im Verlauf", "10000"],
  ])
    assert.equal(await (await field(browser, label)).getValue(), value, label);
  await save();
  await dialogClosed(browser, "Neue SSH-Verbindung");
  await inNavigator("web01");

  const [row] = live("connection", "name, protocol, host, port, settings, credential_id").filter(
    (c) => c.name === "web01",
  );
  assert.deepEqual(row, {
    name: "web01",
    protocol: "ssh",
    host: "10.0.0.20",
    port: 22,
    settings: "{}",
    credential_id: null,
  });
});

test("a connection without a name is stored under its trimmed host", async () => {
  const { browser } = program;
  await browser.keys(["Control", "n"]);
  await (await button(browser, "SSH")).click();
  await typeInto(browser, "Host", "  10.0.0.5 ");
  await save();
  await dialogClosed(browser, "Neue SSH-Verbindung");
  await inNavigator("10.0.0.5");
  assert.deepEqual(
    live("connection", "name, host").filter((c) => c.host.includes("10.0.0.5")),
    [{ name: "10.0.0.5", host: "10.0.0.5" }],
  );
});

test("a password credential and a key credential, sealed in the vault", async () => {
  const { browser } = program;
  await menu("Extras", "Credentials");
  await shown(browser, '//h2[normalize-space(.)="Credentials"]', "the credentials manager");

  await (await button(browser, "Neu")).click();
  await typeInto(browser, "Bezeichnung", "Domänen-Admin");
  await typeInto(browser, "Benutzername", "NORDWERK\\admin");
  await typeInto(browser, "Passwort", "Geheim-1234");
  await save();
  await dialogClosed(browser, "Neue Credentials");

  await (await button(browser, "Neu")).click();
  await typeInto(browser, "Bezeichnung", "root Schlüssel");
  // The open list highlights the row under the pointer with the accent colour.
  await (await field(browser, "Art", 'button[@role="combobox"]')).click();
  const keyOption = await shown(browser, '//*[@role="option"][normalize-space(.)="SSH-Schlüssel"]');
  await keyOption.moveTo();
  await waitFor(async () => (await keyOption.getAttribute("data-highlighted")) !== null, {
    what: "the row under the pointer to be highlighted",
  });
  assert.equal(
    await browser.execute((el) => getComputedStyle(el).backgroundColor, keyOption),
    "rgb(124, 147, 255)",
  );
  await browser.keys(["Escape"]);
  await choose(browser, "Art", "SSH-Schlüssel");
  await typeInto(browser, "Benutzername", "root");
  await typeInto(
    browser,
    "Privater Schlüssel (OpenSSH, PEM oder PuTTY .ppk)",
    "-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----\n",
    "textarea",
  );
  await typeInto(browser, "Passphrase des Schlüssels", "sesam-öffne");
  await save();
  await dialogClosed(browser, "Neue Credentials");
  await shown(browser, '//*[normalize-space(text())="root · SSH-Schlüssel"]', "the key row");
  await browser.keys(["Escape"]);
  await dialogClosed(browser, "Credentials");

  const [tenant] = live("tenant", "id");
  const stored = live(
    "credential",
    "name, username, kind, tenant_id, owner_connection_id, secret IS NOT NULL AS sealed, passphrase IS NOT NULL AS with_passphrase, instr(CAST(secret AS TEXT), 'Geheim') AS plain",
  ).sort((a, b) => a.name.localeCompare(b.name));
  assert.deepEqual(stored, [
    {
      name: "Domänen-Admin",
      username: "NORDWERK\\admin",
      kind: "password",
      tenant_id: tenant.id,
      owner_connection_id: null,
      sealed: 1,
      with_passphrase: 0,
      plain: 0,
    },
    {
      name: "root Schlüssel",
      username: "root",
      kind: "key",
      tenant_id: tenant.id,
      owner_connection_id: null,
      sealed: 1,
      with_passphrase: 1,
      plain: 0,
    },
  ]);

  const group = await shown(
    browser,
    '//*[@role="treeitem"][starts-with(normalize-space(.), "Credentials")]',
    "the credentials group",
  );
  await group.click();
  await inNavigator("Domänen-Admin");
  await inNavigator("root Schlüssel");
});
