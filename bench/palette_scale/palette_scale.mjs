// Drives the real program through WebKitWebDriver: fills an inventory through the bridge, then
// measures the command palette at 200 and at 20,000 connections of the same shape (projects of
// ten folders of ten connections). Keystrokes and the opening key are dispatched in the page, so
// that the times start at the event and end with the frame that shows the result.
import {
  startProgram,
  inPage,
  waitFor,
  waitForMainWindow,
} from "../../tests/e2e/support/program.mjs";
import { shown } from "../../tests/e2e/support/ui.mjs";
import { addScaleProject } from "../../tests/e2e/support/inventory.mjs";

const password = "Nordlicht-2026";
const samples = 9;
const limit = 3;
const word = "keller-nord";

async function invoke(browser, cmd, args) {
  const reply = await inPage(browser, (ipc, cmd, args) => ipc.invoke(cmd, args), cmd, args);
  if (!reply.fulfilled) throw new Error(`${cmd}: ${reply.reason}`);
  return reply.value;
}

// Every hundredth connection's host carries the query's word, so the hits grow with the
// inventory. No connection is ever opened.
const addProject = (browser, p) =>
  addScaleProject(browser, p, (n, f, c) => ({
    host: n % 100 === 42 ? `${word}-${n}.localhost` : `10.${p % 250}.${f}.${c + 1}`,
  }));

async function addProjects(browser, from, to) {
  for (let p = from; p < to; p++) await addProject(browser, p);
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// In the page: waits for the first animation frame in which `ready()` holds, then for the next
// frame, by which that one has been painted; answers the time of the latter.
const paintedWhen = `(ready) => new Promise((resolve) => {
  const frame = () => requestAnimationFrame(() => (ready() ? requestAnimationFrame(() => resolve(performance.now())) : frame()))
  frame()
})`;

// The palette shows `hits` connections under one heading, the first of them named `first`.
const showsHits = (hits, first) => `() => {
  const list = document.querySelector('[role="listbox"] > div');
  const option = document.querySelector('[role="option"][aria-selected="true"]');
  return list && list.style.height === '${6 + 28 + hits * 36 + 6}px' &&
    option && option.textContent.startsWith(${JSON.stringify(first)} + 'Projekt');
}`;

const paletteIsOpen = async (browser) =>
  browser.execute(() => document.querySelector('input[role="combobox"]') !== null);

// Ctrl+K on the page to the first painted frame of the open palette with its first item.
async function openToPaint(browser) {
  const took = await browser.executeAsync(
    `const done = arguments[arguments.length - 1];
     const ready = () => document.querySelector('input[role="combobox"]') &&
       document.querySelector('[role="option"][aria-selected="true"]');
     const start = performance.now();
     document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', code: 'KeyK', ctrlKey: true, bubbles: true }));
     (${paintedWhen})(ready).then((end) => done(end - start))`,
  );
  await shown(browser, '//input[@role="combobox"]', "the palette");
  return took;
}

async function close(browser) {
  await browser.keys(["Escape"]);
  await waitFor(async () => !(await paletteIsOpen(browser)), { what: "the palette to close" });
}

// From an open palette with an empty query: the query typed as one input event, to the frame
// that shows its hits.
async function keystrokeToPaint(browser, hits, first) {
  return browser.executeAsync(
    `const done = arguments[arguments.length - 1];
     const input = document.querySelector('input[role="combobox"]');
     const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
     const start = performance.now();
     setValue.call(input, ${JSON.stringify(word)});
     input.dispatchEvent(new Event('input', { bubbles: true }));
     (${paintedWhen})(${showsHits(hits, first)}).then((end) => done(end - start))`,
  );
}

async function measure(browser, projects) {
  const { connections } = await invoke(browser, "tree_load", {});
  if (connections.length !== projects * 100)
    throw new Error(`expected ${projects * 100} connections, found ${connections.length}`);
  const first = connections.find((c) => c.host.startsWith(word)).name;
  // A fresh page loads the inventory as a user's start does; the palette's texts are then
  // prepared while the page is idle.
  await browser.execute(() => location.reload());
  await waitForMainWindow(browser);
  await shown(browser, '//*[@role="tree"]//*[@role="treeitem"]', "the navigator rows");
  const open = [];
  const keystroke = [];
  for (let i = 0; i < samples; i++) {
    open.push(await openToPaint(browser));
    // One host in a hundred carries the word: one hit per project.
    keystroke.push(await keystrokeToPaint(browser, projects, first));
    await close(browser);
  }
  return { open: median(open), keystroke: median(keystroke) };
}

const program = await startProgram({ asUsersRunIt: true });
let failed = false;
try {
  const { browser } = program;
  await waitForMainWindow(browser);
  await invoke(browser, "vault_setup", { password, remember: false });
  await addProjects(browser, 0, 2);
  const small = await measure(browser, 2);
  await addProjects(browser, 2, 200);
  const large = await measure(browser, 200);

  const keystrokeRatio = large.keystroke / small.keystroke;
  const openRatio = large.open / small.open;
  const ms = (value) => `${value.toFixed(1)} ms`;
  console.log(
    `keystroke to painted result:  200: ${ms(small.keystroke)}   20,000: ${ms(large.keystroke)}`,
  );
  console.log(`opening the palette:          200: ${ms(small.open)}   20,000: ${ms(large.open)}`);
  console.log(`keystroke ratio: ${keystrokeRatio.toFixed(2)} (limit ${limit})`);
  console.log(`opening ratio:   ${openRatio.toFixed(2)}`);
  failed = keystrokeRatio > limit;
} finally {
  await program.stop();
}
process.exit(failed ? 1 : 0);
