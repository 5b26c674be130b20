// Real X keys (xdotool) in the real window against a loopback sshd: a line typed right after Enter in
// the command palette reaches the session the palette switched to or opened, whatever the pause after
// Enter, and never another tab. Each shell names its tab in $T, and every typed line appends its
// expansion to a file, so the file says which session got which line and whether letters were lost.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, rmSync, chmodSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { activeTab, keyboardOf, runFromPalette } from "./support/keyboard.mjs";
import { startProgram, waitFor } from "./support/program.mjs";
import { button, textShown } from "./support/ui.mjs";
import { row, setUpInventory } from "./support/inventory.mjs";
import { saveSshdConnections, startSshd } from "./support/sshd.mjs";

const scratch = mkdtempSync(path.join(tmpdir(), "vantorel-palette-"));
chmodSync(scratch, 0o777);
const lines = path.join(scratch, "l");
const opened = ["Alpha", "Beta"];
const fresh = ["Kiefer", "Linde", "Ulme", "Birke", "Ahorn", "Erle"];
const pauses = [0, 30, 60];

let sshd;
let program;
let keys;
before(async () => {
  sshd = await startSshd();
  program = await startProgram();
  keys = keyboardOf(program);
  await setUpInventory(program.browser, "Nordlicht-2026", async (save) => {
    const tenant = await save.tenant({ name: "Nordwerk" });
    await saveSshdConnections(save, tenant.id, sshd, [...opened, ...fresh]);
  });
});
after(async () => {
  await program?.stop();
  await sshd?.stop();
  rmSync(scratch, { recursive: true, force: true });
});

const written = () => (existsSync(lines) ? readFileSync(lines, "utf8").split("\n") : []);
// The shown tab's terminal has the keyboard.
const terminalFocused = (name) =>
  program.browser.execute((label) => {
    const tab = document.querySelector('[role="tab"][aria-selected="true"]')?.textContent ?? "";
    const host = document.querySelector('[data-session-host][aria-hidden="false"]');
    const active = document.activeElement;
    return (
      tab.includes(label) &&
      !!host?.contains(active) &&
      active.classList.contains("xterm-helper-textarea")
    );
  }, name);
// Typed last in a run of xdotool: "type" takes every argument after it.
const echoLine = (tag) => ["type", `echo $T-${tag} >>${lines}\n`];

// Once the tab's terminal has the keyboard, a line typed there is written: everything typed before
// it in that shell has been read.
// A terminal that does not get the keyboard within seconds is clicked; the trial is lost then.
async function settle(name, tag) {
  let focused = true;
  await waitFor(() => terminalFocused(name), {
    what: `the terminal of ${name}`,
    timeout: 5000,
  }).catch(async () => {
    focused = false;
    await (await program.browser.$('[data-session-host][aria-hidden="false"] .xterm')).click();
    await waitFor(() => terminalFocused(name), { what: `the clicked terminal of ${name}` });
  });
  keys.focusMain();
  keys.xdotool(...echoLine(tag));
  await waitFor(() => written().some((line) => line.endsWith(`-${tag}`)), {
    what: `the line ${tag} from ${name}`,
    timeout: 30000,
  }).catch(async (error) => {
    const screen = await program.browser.execute(
      () =>
        document.querySelector('[data-session-host][aria-hidden="false"] .xterm-rows')?.textContent,
    );
    throw new Error(`${error.message}; the terminal shows ${JSON.stringify(screen)}`);
  });
  return focused;
}

// Ctrl+K, the query, then Enter and the line in one run of xdotool with the pause between them.
const typeFromPalette = (query, pause, tag) =>
  runFromPalette(program, query, [
    ...(pause > 0 ? ["sleep", String(pause / 1000)] : []),
    ...echoLine(tag),
  ]);

test("lines typed right after Enter in the palette reach the tab it switched to, at 0, 30 and 60 ms", async () => {
  const { browser } = program;
  for (const [index, name] of opened.entries()) {
    await (await row(browser, name)).doubleClick();
    if (index === 0) {
      await textShown(browser, "Vertrauen & verbinden");
      await (await button(browser, "Vertrauen & verbinden")).click();
    }
    await waitFor(() => terminalFocused(name), { what: `the terminal of ${name}`, timeout: 30000 });
    keys.focusMain();
    keys.xdotool("type", `T=${name}\n`);
    await settle(name, `setup${index}`);
  }

  const outcomes = [];
  for (let trial = 0; trial < 4 * pauses.length; trial++) {
    const pause = pauses[trial % pauses.length];
    const target = opened[trial % 2];
    const tag = `r${trial}`;
    await typeFromPalette(target, pause, tag);
    await waitFor(async () => (await activeTab(browser))?.includes(target), {
      what: `the tab ${target}`,
    });
    const focused = await settle(target, `e${trial}`);
    const got = written().filter((line) => line.endsWith(`-${tag}`));
    outcomes.push({ pause, target, got, focused });
  }
  // Exactly the line, once, with the tab's own name: nothing lost, nothing in another tab.
  const wrong = outcomes.filter(
    ({ target, got, focused }, i) => got.join() !== `${target}-r${i}` || !focused,
  );
  console.log(
    `palette switch: ${wrong.length} of ${outcomes.length} trials lost or misplaced letters`,
    JSON.stringify(wrong),
  );
  assert.deepEqual(wrong, []);
});

test("a line typed right after Enter in the palette that opens a connection reaches its shell once it is up, and no other tab", async () => {
  const { browser } = program;
  const outcomes = [];
  for (const [trial, name] of fresh.entries()) {
    const pause = pauses[trial % pauses.length];
    const tag = `c${trial}`;
    await typeFromPalette(name, pause, tag);
    await waitFor(async () => (await activeTab(browser))?.includes(name), {
      what: `the tab ${name}`,
    });
    const focused = await settle(name, `f${trial}`);
    outcomes.push({
      pause,
      name,
      focused,
      got: written().filter((line) => line.endsWith(`-${tag}`)),
    });
  }
  // The new shell has no $T: its line is the bare tag, once, and no open tab's.
  const wrong = outcomes.filter(({ got, focused }, i) => got.join() !== `-c${i}` || !focused);
  console.log(
    `palette connect: ${wrong.length} of ${outcomes.length} trials lost or misplaced letters`,
    JSON.stringify(wrong),
  );
  assert.deepEqual(wrong, []);
});
