// Backups as a user makes and takes them over: from the settings into the default folder, a refused
// file, a restore over existing data with its safety copy, and a new installation that starts from a
// backup through the vault screen. The backup files are picked with the program's own file picker.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  copyFileSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { inPage, startProgram, waitFor, waitForMainWindow } from "./support/program.mjs";
import { invoke, row, setUpInventory, showWorkArea } from "./support/inventory.mjs";
import {
  button,
  dialogClosed,
  navigatorNames,
  query,
  shown,
  textShown,
  typeInto,
  vaultButton,
} from "./support/ui.mjs";

const backupPassword = "Sicherung-vom-Montag";
const laterPassword = "Neues-Passwort-2026";
const restoreTitle = "Sicherung wiederherstellen";
const safetyPrefix = "vantorel-vor-wiederherstellung-";

// The default folder lies below the home folder: each run has a home of its own.
const scratch = mkdtempSync(path.join(tmpdir(), "vantorel-backup-e2e-"));
const home = path.join(scratch, "home");
mkdirSync(home);
process.env.HOME = home;
delete process.env.USERPROFILE;
const backupFolder = path.join(home, "Documents", "Olvande-Sicherungen");
let backupFile;

after(() => rmSync(scratch, { recursive: true, force: true }));

const pad = (n) => String(n).padStart(2, "0");
// The name a backup made at `ms` (local time, to the minute) carries.
function stampOf(ms) {
  const d = new Date(ms);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}_${pad(d.getHours())}-${pad(d.getMinutes())}`;
}
const stampsBetween = (from, to) => {
  const stamps = new Set();
  for (let ms = from - (from % 60000); ms <= to; ms += 60000) stamps.add(stampOf(ms));
  return stamps;
};

const modeOf = (file) => statSync(file).mode & 0o777;

// The undeleted project names of a database file, read from a copy so that the file itself is
// never opened by SQLite.
function projectsIn(file) {
  const copy = path.join(scratch, `read-${Date.now()}.db`);
  copyFileSync(file, copy);
  try {
    return execFileSync(
      "sqlite3",
      [copy, "SELECT name FROM tenant WHERE deleted_at IS NULL ORDER BY name"],
      { encoding: "utf8" },
    )
      .split("\n")
      .filter(Boolean);
  } finally {
    rmSync(copy, { force: true });
  }
}

const toast = (browser, kind, prefix) =>
  shown(
    browser,
    `//*[@data-toast="${kind}"]//p[starts-with(normalize-space(.), "${prefix}")]`,
    `the ${kind} notification ${prefix}`,
  );

const vaultStatus = async (browser) =>
  (await inPage(browser, (ipc) => ipc.invoke("vault_status"))).value;

const pickerOption = (browser, name) =>
  shown(
    browser,
    `//*[@role="listbox"][@aria-label="Dateien"]//*[@role="option"][.//span[normalize-space(.)="${name}"]]`,
    `the picker entry ${name}`,
  );

// The picker's entries once the folder it shows has been listed.
async function pickerNames(browser, expectedFirst) {
  await pickerOption(browser, expectedFirst);
  return browser.execute(() =>
    [...document.querySelectorAll('[role="listbox"][aria-label="Dateien"] [role="option"]')].map(
      (option) => option.textContent.trim(),
    ),
  );
}

// From the picker's start, the documents folder, into the backup folder.
async function openBackupFolder(browser) {
  await (await pickerOption(browser, "Olvande-Sicherungen")).doubleClick();
}

// Through the menu, which also works while a terminal has the keyboard.
async function openSettings(browser) {
  await (
    await shown(browser, '//button[@role="menuitem"][normalize-space(.)="Extras"]', "Extras")
  ).click();
  await (
    await shown(
      browser,
      '//*[@role="menuitem"][starts-with(normalize-space(.), "Einstellungen…")]',
      "the settings entry",
    )
  ).click();
  await shown(browser, '//h2[normalize-space(.)="Einstellungen"]', "the settings");
}

async function openRestoreFromSettings(browser) {
  await openSettings(browser);
  await (await button(browser, "Wiederherstellen…")).click();
  await shown(browser, `//h2[normalize-space(.)="${restoreTitle}"]`, "the restore dialog");
}

// The four tiles of the summary, count and label each.
const summaryTiles = (browser) =>
  browser.execute((title) => {
    const dialog = [...document.querySelectorAll('[role="dialog"]')].find(
      (d) => d.querySelector("h2")?.textContent.trim() === title,
    );
    return [...dialog.querySelectorAll(".grid > div")].map((tile) =>
      [...tile.children].map((part) => part.textContent.trim()),
    );
  }, restoreTitle);

const backupTiles = [
  ["2", "Projekte"],
  ["1", "Ordner"],
  ["3", "Verbindungen"],
  ["1", "Credentials"],
];

async function unlockWith(browser, password) {
  await shown(browser, '//h1[normalize-space(.)="Tresor entsperren"]', "the unlock screen");
  await typeInto(browser, "Master-Passwort", password);
  await browser.keys(["Enter"]);
}

// A console that takes Telnet connections and only shows a prompt; it records each connection and
// when it ends.
async function startConsole() {
  const connections = [];
  const server = createServer((socket) => {
    const connection = { ended: false };
    connections.push(connection);
    socket.on("close", () => (connection.ended = true));
    socket.on("error", () => {});
    socket.write("Drucker> ");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { server, connections, port: server.address().port };
}

describe("backups from the settings of a vault in use", () => {
  let program;
  let device;
  before(async () => {
    device = await startConsole();
    program = await startProgram();
    await setUpInventory(program.browser, backupPassword, async (save) => {
      const north = await save.tenant({ name: "Nordwerk" });
      const south = await save.tenant({ name: "Südhafen" });
      const hall = await save.folder({ tenantId: north.id, name: "Halle 1" });
      for (const [tenant, folder, name] of [
        [north, hall, "Router"],
        [north, hall, "Switch"],
        [south, null, "Drucker"],
      ])
        await save.connection({
          tenantId: tenant.id,
          folderId: folder?.id ?? null,
          name,
          protocol: name === "Drucker" ? "telnet" : "ssh",
          host: "127.0.0.1",
          port: name === "Drucker" ? device.port : null,
        });
      await save.credential(
        {
          tenantId: north.id,
          name: "Admin",
          username: "admin",
          kind: "password",
        },
        "geheim",
      );
    });
  });
  after(async () => {
    await program?.stop();
    device?.server.close();
  });

  test("a backup made in the settings lands in the default folder, private, named by its minute", async () => {
    const { browser } = program;
    await openSettings(browser);
    const section = '//section[@aria-label="Datensicherung & Übertragung"]';
    await shown(
      browser,
      `${section}//*[normalize-space(text())="Dokumente/Olvande-Sicherungen (Standard)"]`,
      "the default folder row",
    );

    const from = Date.now();
    await (await button(browser, "Sicherung jetzt erstellen")).click();
    const message = await (await toast(browser, "success", "Sicherung erstellt: ")).getText();
    const to = Date.now();
    backupFile = message.slice("Sicherung erstellt: ".length);

    assert.equal(path.dirname(backupFile), backupFolder);
    const name = /^vantorel-(\d{4}-\d{2}-\d{2}_\d{2}-\d{2})\.db$/.exec(path.basename(backupFile));
    assert.ok(name, path.basename(backupFile));
    assert.ok(stampsBetween(from, to).has(name[1]), `${name[1]} is the minute it was made`);
    assert.deepEqual(readdirSync(backupFolder), [path.basename(backupFile)]);
    assert.equal(modeOf(backupFile), 0o600);
    assert.deepEqual(projectsIn(backupFile), ["Nordwerk", "Südhafen"]);
  });

  test("after the backup the data and the master password change", async () => {
    const { browser } = program;
    await invoke(browser, "tenant_save", {
      tenant: { id: "", name: "Nachher", notes: "", sort: 0, color: null },
    });
    await invoke(browser, "vault_change_password", {
      oldPassword: backupPassword,
      newPassword: laterPassword,
    });
    await showWorkArea(browser);
    await textShown(browser, "Nachher");
  });

  test("a file that is no backup is refused with its text, and the data stays as it was", async () => {
    const { browser } = program;
    const refused = path.join(backupFolder, "notiz.db");
    writeFileSync(refused, "Das ist keine Datenbank.\n");
    writeFileSync(path.join(backupFolder, "liesmich.txt"), "keine Sicherung");
    const projectsBefore = query(program, "SELECT name FROM tenant ORDER BY name");
    const dataFolderBefore = readdirSync(program.home.appData).sort();

    await openRestoreFromSettings(browser);
    await openBackupFolder(browser);
    // Only .db files are offered.
    assert.deepEqual(await pickerNames(browser, "notiz.db"), [
      "notiz.db",
      path.basename(backupFile),
    ]);
    await (await pickerOption(browser, "notiz.db")).click();
    assert.equal(
      await (await toast(browser, "error", "Die Datei ist keine")).getText(),
      "Die Datei ist keine Olvande-Sicherung.",
    );

    // Still at the picker, nothing to confirm.
    await pickerOption(browser, path.basename(backupFile));
    assert.equal(await (await button(browser, "Aktuelle Daten ersetzen")).isEnabled(), false);
    assert.equal(readFileSync(refused, "utf8"), "Das ist keine Datenbank.\n");
    assert.deepEqual(query(program, "SELECT name FROM tenant ORDER BY name"), projectsBefore);
    assert.deepEqual(readdirSync(program.home.appData).sort(), dataFolderBefore);
    assert.deepEqual(await vaultStatus(browser), {
      initialized: true,
      unlocked: true,
      remembered: false,
    });

    await (await button(browser, "Abbrechen")).click();
    await dialogClosed(browser, restoreTitle);
    await browser.keys(["Escape"]);
    await dialogClosed(browser, "Einstellungen");
    await textShown(browser, "Nachher");
  });

  test("the backup replaces the data, keeps a safety copy, and unlocks with its own password", async () => {
    const { browser } = program;
    // A session in use, which the restore ends.
    await (await row(browser, "Drucker")).doubleClick();
    await waitFor(async () => device.connections.length === 1, { what: "the console session" });
    const tab = '//*[@role="tab"][.//span[normalize-space(.)="Drucker"]]';
    await shown(browser, tab, "the session's tab");

    await openRestoreFromSettings(browser);
    await openBackupFolder(browser);
    await (await pickerOption(browser, path.basename(backupFile))).click();

    await textShown(browser, backupFile);
    assert.deepEqual(await summaryTiles(browser), backupTiles);
    const written = new Date(statSync(backupFile).mtimeMs);
    const day = `${written.getDate()}.${written.getMonth() + 1}.${written.getFullYear()}`;
    const stand = await (
      await shown(browser, '//p[starts-with(normalize-space(.), "Stand: ")]', "the Stand line")
    ).getText();
    assert.match(stand, /^Stand: \d{1,2}\.\d{1,2}\.\d{4}, \d{1,2}:\d{2}:\d{2}$/);
    assert.ok(stand.startsWith(`Stand: ${day},`), stand);
    await textShown(
      browser,
      "Die aktuellen Daten werden ersetzt – vorher legt Olvande automatisch eine Kopie im Datenordner an. Danach mit dem Master-Passwort der Sicherung entsperren; die Desktop-Anmeldung muss in den Einstellungen neu eingeschaltet werden.",
    );

    const from = Date.now();
    await (await button(browser, "Aktuelle Daten ersetzen")).click();
    const message = await (await toast(browser, "success", "Wiederhergestellt.")).getText();
    const to = Date.now();
    const done =
      /^Wiederhergestellt\. Bisherige Daten gesichert unter (.+)\. Bitte mit dem Master-Passwort der Sicherung entsperren\.$/.exec(
        message,
      );
    assert.ok(done, message);
    const safetyCopy = done[1];
    assert.equal(path.dirname(safetyCopy), program.home.appData);
    const stamp = path.basename(safetyCopy).slice(safetyPrefix.length, -".db".length);
    assert.ok(path.basename(safetyCopy).startsWith(safetyPrefix), safetyCopy);
    assert.ok(stampsBetween(from, to).has(stamp), `${stamp} is the minute of the restore`);
    assert.equal(modeOf(safetyCopy), 0o600);
    assert.deepEqual(projectsIn(safetyCopy), ["Nachher", "Nordwerk", "Südhafen"]);
    await waitFor(async () => device.connections[0].ended, { what: "the session to end" });

    // The settings went with the restore dialog; the vault screen asks for a password.
    await dialogClosed(browser, restoreTitle);
    await dialogClosed(browser, "Einstellungen");
    assert.deepEqual(await vaultStatus(browser), {
      initialized: true,
      unlocked: false,
      remembered: false,
    });
    await unlockWith(browser, laterPassword);
    const refusal = await shown(browser, '//form//*[@role="alert"]', "the refusal");
    assert.equal(await refusal.getText(), "Falsches Master-Passwort.");
    await unlockWith(browser, backupPassword);
    await vaultButton(browser, "entsperrt");

    await textShown(browser, "Südhafen");
    const names = await navigatorNames(browser);
    assert.ok(
      names.some((n) => n.includes("Nordwerk")),
      names.join(", "),
    );
    assert.ok(!names.some((n) => n.includes("Nachher")), names.join(", "));
    assert.equal((await browser.$$('//h2[normalize-space(.)="Einstellungen"]')).length, 0);
    // The ended session does not come back with the unlock.
    assert.equal((await browser.$$(tab)).length, 0);
    assert.equal(device.connections.length, 1);
    assert.deepEqual(projectsIn(path.join(program.home.appData, "vantorel.db")), [
      "Nordwerk",
      "Südhafen",
    ]);
  });
});

describe("a new installation takes its data over from a backup", () => {
  let program;
  before(async () => {
    program = await startProgram();
    await waitForMainWindow(program.browser);
  });
  after(async () => {
    await program?.stop();
  });

  test("the vault screen's link restores without a warning and asks for the backup's password", async () => {
    const { browser } = program;
    assert.ok(backupFile, "the backup of the first installation");
    await shown(browser, '//h1[normalize-space(.)="Tresor einrichten"]', "the setup screen");
    await (await button(browser, "Stattdessen Daten aus einer Sicherung übernehmen…")).click();
    await shown(browser, `//h2[normalize-space(.)="${restoreTitle}"]`, "the restore dialog");
    await openBackupFolder(browser);
    await (await pickerOption(browser, path.basename(backupFile))).click();

    await textShown(browser, backupFile);
    assert.deepEqual(await summaryTiles(browser), backupTiles);
    assert.equal(
      (
        await browser.$$(
          '//*[starts-with(normalize-space(.), "Die aktuellen Daten werden ersetzt")]',
        )
      ).length,
      0,
    );
    assert.equal(
      (await browser.$$('//button[normalize-space(.)="Aktuelle Daten ersetzen"]')).length,
      0,
    );

    await (await button(browser, "Wiederherstellen")).click();
    const message = await (await toast(browser, "success", "Wiederhergestellt.")).getText();
    assert.equal(
      message,
      "Wiederhergestellt. Bitte mit dem Master-Passwort der Sicherung entsperren.",
    );
    await dialogClosed(browser, restoreTitle);
    assert.deepEqual(
      readdirSync(program.home.appData).filter((name) => name.startsWith(safetyPrefix)),
      [],
    );

    await unlockWith(browser, backupPassword);
    await vaultButton(browser, "entsperrt");
    await textShown(browser, "Südhafen");
    await textShown(browser, "Nordwerk");
  });
});
