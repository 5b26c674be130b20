// A new user takes over a Royal TS document: menu, picker, preview, import, the project in the navigator.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { startProgram, waitFor } from "./support/program.mjs";
import {
  button,
  dialogClosed,
  query,
  setUpVault,
  shown,
  textShown,
  typeText,
} from "./support/ui.mjs";

// The integration tests' fixture in small: a document, a folder with its child listed first, a
// shared user name, an unsupported connection and a password that is not taken over.
const document = `<?xml version="1.0" encoding="utf-8"?>
<RoyalStore>
  <RoyalDocument><ID>doc</ID><Name>Kunde Süd</Name></RoyalDocument>
  <RoyalFolder><ID>f2</ID><ParentID>f1</ParentID><Name>Linux</Name></RoyalFolder>
  <RoyalFolder><ID>f1</ID><ParentID>doc</ParentID><Name>Server</Name></RoyalFolder>
  <RoyalSSHConnection><ID>s1</ID><ParentID>f2</ParentID><Name>Web01</Name><URI>10.0.0.5</URI><CredentialUsername>Admin</CredentialUsername><Password>x</Password></RoyalSSHConnection>
  <RoyalSSHConnection><ID>s2</ID><ParentID>f2</ParentID><Name>Web02</Name><URI>10.0.0.6</URI><CredentialUsername>admin</CredentialUsername></RoyalSSHConnection>
  <RoyalRDSConnection><ID>r1</ID><ParentID>f1</ParentID><Name>Terminalserver</Name><URI>ts.example.test</URI></RoyalRDSConnection>
  <RoyalTeamViewerConnection><ID>tv</ID><Name>Fernwartung</Name></RoyalTeamViewerConnection>
</RoyalStore>
`;

let program;
let folder;
before(async () => {
  program = await startProgram();
  await setUpVault(program.browser, "Nordlicht-2026");
  folder = path.join(program.home.root, "Dokumente");
  mkdirSync(folder, { recursive: true });
  writeFileSync(path.join(folder, "Kunde.rtsx"), document);
  writeFileSync(path.join(folder, "Verschlüsselt.rtsx"), "geschützt, kein XML");
});
after(async () => {
  await program?.stop();
});

async function openImport(browser) {
  await (
    await shown(browser, '//button[@role="menuitem"][normalize-space(.)="Datei"]', "Datei")
  ).click();
  await (
    await shown(
      browser,
      '//*[@role="menuitem"][starts-with(normalize-space(.), "Aus Royal TS importieren…")]',
      "the import entry",
    )
  ).click();
  await shown(browser, '//h2[normalize-space(.)="Aus Royal TS importieren"]', "the import dialog");
}

async function pick(browser, file) {
  await typeText(browser, await shown(browser, '//input[@aria-label="Pfad"]', "the path"), file);
  await browser.keys(["Enter"]);
}

test("a document that is not XML shows the message and returns to the picker", async () => {
  const { browser } = program;
  await openImport(browser);
  await pick(browser, path.join(folder, "Verschlüsselt.rtsx"));
  const alert = await shown(browser, '//*[@role="alert"]', "the error toast");
  assert.match(await alert.getText(), /^Die Datei ist kein lesbares Royal-TS-Dokument\./);
  await shown(browser, '//input[@aria-label="Pfad"]', "the picker again");
  await (await button(browser, "Abbrechen")).click();
  await dialogClosed(browser, "Aus Royal TS importieren");
});

test("the document is previewed, imported, and its project expanded and selected", async () => {
  const { browser } = program;
  await openImport(browser);
  await pick(browser, path.join(folder, "Kunde.rtsx"));

  await textShown(browser, "Kunde Süd");
  const tiles = await browser.execute(() =>
    [...document.querySelectorAll(".grid > div")].map((tile) => tile.textContent.trim()),
  );
  assert.deepEqual(tiles, ["SSH2", "Remotedesktop1", "Ordner2", "Credentials0"]);
  const warning = await (await shown(browser, '//*[@role="note"]', "the warning box")).getText();
  assert.match(warning, /übernommen werden Benutzernamen, aber keine Passwörter/);
  assert.match(warning, /Nicht unterstützt und übersprungen: TeamViewerConnection: 1/);

  await (await button(browser, "3 Verbindungen importieren")).click();
  await dialogClosed(browser, "Aus Royal TS importieren");
  await textShown(browser, "Import abgeschlossen: 3 Verbindungen, 2 Ordner, 1 Credentials");
  await textShown(
    browser,
    "1 Eintrag nicht übernommen (nicht unterstützter Typ): Fernwartung (TeamViewerConnection)",
  );

  const project = await shown(
    browser,
    '//*[@role="treeitem"][@aria-selected="true"][.//*[normalize-space(text())="Kunde Süd"]]',
    "the selected project",
  );
  assert.equal(await project.getAttribute("aria-expanded"), "true");
  await textShown(browser, "Server");

  await waitFor(async () => query(program, "SELECT count(*) AS n FROM connection")[0].n === 3, {
    what: "the stored connections",
  });
  assert.deepEqual(query(program, "SELECT name, username FROM credential"), [
    { name: "Import: Admin", username: "Admin" },
  ]);
});
