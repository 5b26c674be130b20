// The tray menu as a notification area drives it over D-Bus, the exit code after "Beenden", and a
// start-up failure. The program runs without a WebDriver session so that its exit code can be seen.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { promisify } from "node:util";
import { programPath, sleep, startPlainProgram, waitFor, windowSizes } from "./support/program.mjs";

const run = promisify(execFile);

async function gdbus(env, ...args) {
  const { stdout } = await run("gdbus", ["call", "--session", ...args], { env, timeout: 5000 });
  return stdout;
}

// The bus names of the process with this pid; it may hold more than one connection.
async function busNamesOf(env, pid) {
  const bus = ["--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus"];
  const names = await gdbus(env, ...bus, "--method", "org.freedesktop.DBus.ListNames");
  const owned = [];
  for (const [, name] of names.matchAll(/'(:[0-9.]+)'/g)) {
    const owner = await gdbus(
      env,
      ...bus,
      "--method",
      "org.freedesktop.DBus.GetConnectionUnixProcessID",
      name,
    ).catch(() => "");
    if (new RegExp(`\\b${pid}\\b`).test(owner)) owned.push(name);
  }
  return owned;
}

// The menu's entries (id, type, label, toggle state) from the layout the program publishes.
function parseLayout(text) {
  return [...text.matchAll(/\((\d+), \{([^{}]*)\}/g)]
    .map(([, id, properties]) => ({
      id: Number(id),
      separator: /'type': <'separator'>/.test(properties),
      label: /'label': <'([^']*)'>/.exec(properties)?.[1],
      checked: /'toggle-state': <(\d+)>/.exec(properties)?.[1],
    }))
    .filter((entry) => entry.id > 0);
}

// The program's tray menu, found on whichever of its connections serves it.
async function trayOf(program) {
  const menu = (name, method, ...args) =>
    gdbus(
      program.env,
      "--dest",
      name,
      "--object-path",
      "/MenuBar",
      "--timeout",
      "1",
      "--method",
      `com.canonical.dbusmenu.${method}`,
      "--",
      ...args,
    );
  const layout = (name) => menu(name, "GetLayout", "0", "-1", "[]");
  const name = await waitFor(
    async () => {
      const names = await busNamesOf(program.env, program.child.pid);
      return Promise.any(names.map(async (name) => (await layout(name), name))).catch(() => null);
    },
    { what: "the tray menu" },
  );
  return {
    entries: async () => parseLayout(await layout(name)),
    click: (id) => menu(name, "Event", String(id), "clicked", "<0>", "0"),
  };
}

const sizes = (program) => windowSizes(program.display);

// How the program ended, or null when it still runs after `ms`.
const endedWithin = (program, ms) => Promise.race([program.exited, sleep(ms).then(() => null)]);

test("the tray menu opens the main window, switches the autostart entry and quits with code 0", async () => {
  const program = await startPlainProgram();
  try {
    const tray = await trayOf(program);
    const entries = await tray.entries();
    assert.deepEqual(
      entries.map(({ separator, label, checked }) =>
        separator ? "---" : `${label}${checked ? ` [${checked}]` : ""}`,
      ),
      ["Olvande Corvantis öffnen", "---", "Beim Anmelden starten [0]", "---", "Beenden"],
    );
    const idOf = (label) => entries.find((entry) => entry.label === label).id;

    // The hand-over's own timer bounds this part, not a guess of how fast the tray comes up: it
    // shows main and closes the splash in one step, so main shown beside the splash, which the
    // hand-over closes later, was shown by the menu.
    // The splash itself is shown once its page has loaded.
    await waitFor(() => sizes(program).join() === "760x460", { what: "the splash alone" });
    await tray.click(idOf("Olvande Corvantis öffnen"));
    const withMain = await waitFor(
      () => {
        const now = sizes(program);
        return now.includes("1360x860") && now;
      },
      { what: "the main window" },
    );
    assert.deepEqual(withMain, ["1360x860", "760x460"], "shown by the menu, not by the hand-over");
    await waitFor(() => sizes(program).join() === "1360x860", { what: "the splash to close" });

    const autostart = path.join(program.home.config, "autostart");
    const entryFiles = () => (existsSync(autostart) ? readdirSync(autostart) : []);
    await tray.click(idOf("Beim Anmelden starten"));
    await waitFor(() => entryFiles().length === 1, { what: "the autostart entry" });
    const entry = readFileSync(path.join(autostart, entryFiles()[0]), "utf8");
    assert.match(
      entry,
      new RegExp(`^Exec="${programPath.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}"$`, "m"),
    );
    assert.equal(
      (await tray.entries()).find((e) => e.label === "Beim Anmelden starten").checked,
      "1",
    );

    await tray.click(idOf("Beim Anmelden starten"));
    await waitFor(() => entryFiles().length === 0, { what: "the autostart entry to go" });
    assert.equal(
      (await tray.entries()).find((e) => e.label === "Beim Anmelden starten").checked,
      "0",
    );

    await tray.click(idOf("Beenden"));
    const end = await endedWithin(program, 10000);
    assert.ok(end, 'the program did not end after "Beenden"');
    assert.equal(end.signal, null);
    assert.equal(end.code, 0, end.stderr);
  } finally {
    await program.stop();
  }
});

test("a data directory that cannot be made stops the start with its message and a failure code", async () => {
  // A file stands where the data directory's parent should be.
  const program = await startPlainProgram({
    env: (home) => {
      const blocker = path.join(home.root, "not-a-folder");
      writeFileSync(blocker, "");
      return { VANTOREL_DATA_DIR: path.join(blocker, "data") };
    },
  });
  try {
    const end = await endedWithin(program, 15000);
    assert.ok(end, "the program kept running");
    assert.notEqual(end.code, 0);
    assert.match(end.stderr, /^Failed to setup app: error encountered during setup hook: .+/m);
  } finally {
    await program.stop();
  }
});
