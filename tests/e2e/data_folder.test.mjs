// The data folder holds the vault: the real program makes it 0700 before WebKit writes its own data
// into it, tightens one that others may read, and keeps WebKit's data in a 0700 folder inside it.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  rmSync,
  statSync,
} from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import {
  inPage,
  startPlainProgram,
  startProgram,
  waitFor,
  waitForMainWindow,
} from "./support/program.mjs";

const mode = (target) => (statSync(target).mode & 0o777).toString(8);

const programs = [];
after(async () => {
  for (const program of programs) await program.stop();
});

test("a first start makes the data folder and WebKit's folder in it 0700", async () => {
  const program = await startProgram();
  programs.push(program);
  const { browser, home } = program;
  await waitForMainWindow(browser);

  // Local storage is written by WebKit's own processes; once its files exist, WebKit has made
  // every folder it needed for this page.
  const stored = await inPage(browser, () => {
    localStorage.setItem("vantorel.e2e", "x");
    return localStorage.getItem("vantorel.e2e");
  });
  assert.deepEqual(stored, { fulfilled: true, value: "x" });
  const webData = path.join(home.appData, "webview");
  await waitFor(() => existsSync(webData) && readdirSync(webData, { recursive: true }).length > 0, {
    timeout: 15000,
    what: "WebKit's data",
  });
  await waitFor(() => existsSync(path.join(home.appData, "vantorel.db")), { what: "the database" });

  assert.equal(mode(home.appData), "700");
  assert.equal(mode(webData), "700");
  // The partial-file journal, where each run holds its lock, is as private.
  assert.equal(mode(path.join(home.appData, "sftp-teile")), "700");
  // WebKit's own folders (made with its default mode) all lie inside the private one.
  const outside = readdirSync(home.appData).filter(
    (name) => !/^(vantorel\.db(-wal|-shm)?|webview|sftp-teile)$/.test(name),
  );
  assert.deepEqual(outside, []);
  // Nor does any web context of the program (the splash's included) write to WebKit's default folders.
  for (const base of [program.env.XDG_DATA_HOME, program.env.XDG_CACHE_HOME]) {
    const webkit = existsSync(base)
      ? readdirSync(base, { recursive: true }).filter((name) => /webkit/i.test(name))
      : [];
    assert.deepEqual(webkit, [], base);
  }
});

test("an existing data folder that others may read is tightened to 0700", async () => {
  const parent = mkdtempSync(path.join(tmpdir(), "vantorel-e2e-data-"));
  chmodSync(parent, 0o755);
  const dataDir = path.join(parent, "data");
  mkdirSync(path.join(dataDir, "webview"), { recursive: true, mode: 0o755 });
  assert.equal(mode(dataDir), "755");
  const program = await startPlainProgram({ env: () => ({ VANTOREL_DATA_DIR: dataDir }) });
  try {
    // The store is opened after the folder is prepared, so the database file is the signal.
    await waitFor(
      () => existsSync(path.join(dataDir, "vantorel.db")) || program.child.exitCode !== null,
      {
        what: "the database",
      },
    );
    assert.equal(program.child.exitCode, null, "the program runs");
    assert.equal(mode(dataDir), "700");
    assert.equal(mode(path.join(dataDir, "webview")), "700");
    assert.equal(mode(parent), "755", "a parent that existed keeps its mode");
  } finally {
    await program.stop();
    rmSync(parent, { recursive: true, force: true });
  }
});
