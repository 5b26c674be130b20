// Drives the real program through WebKitWebDriver: fills an inventory through the bridge, then
// measures the navigator at 200 and at 20,000 connections of the same shape (projects of ten
// folders of ten connections). Every sample starts from a freshly loaded page with the vault
// locked, so the tree store is empty until tree_load's reply arrives. The whole way of the tree,
// from the page's request at the unlock to the painted navigator, is compared with the database
// read of the same rows (store_load_tree on the program's own file, TREE_LOAD_BENCH).
import { execFileSync } from 'node:child_process'
import path from 'node:path'
import { startProgram, inPage, waitFor, waitForMainWindow } from '../../tests/e2e/support/program.mjs'
import { shown } from '../../tests/e2e/support/ui.mjs'
import { addScaleProject } from '../../tests/e2e/support/inventory.mjs'

const password = 'Nordlicht-2026'
const samples = 7
const limit = 3
const treeLoadBench = process.env.TREE_LOAD_BENCH

async function invoke(browser, cmd, args) {
  const reply = await inPage(browser, (ipc, cmd, args) => ipc.invoke(cmd, args), cmd, args)
  if (!reply.fulfilled) throw new Error(`${cmd}: ${reply.reason}`)
  return reply.value
}

// Projects `from` .. `to` - 1. Every hundredth connection carries the filter's word, so the hits
// grow with the inventory.
async function addProjects(browser, from, to) {
  for (let p = from; p < to; p++)
    await addScaleProject(browser, p, (n, f, c) => ({
      host: `10.${p % 250}.${f}.${c + 1}`,
      notes: n % 100 === 42 ? 'Rack Keller-Nord' : '',
    }))
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]

// In the page: waits for the first animation frame in which `ready()` holds, then for the next
// frame, by which that one has been painted; answers the time of the latter.
const paintedWhen = `(ready) => new Promise((resolve) => {
  const frame = () => requestAnimationFrame(() => (ready() ? requestAnimationFrame(() => resolve(performance.now())) : frame()))
  frame()
})`

async function loadToPaint(browser, projects) {
  // A fresh page with the vault locked: nothing of the inventory is in the page yet.
  await invoke(browser, 'vault_lock', {})
  await browser.execute(() => location.reload())
  await waitForMainWindow(browser)
  const field = await shown(browser, '//input[@type="password"]', 'the password field')
  await field.setValue(password)
  const expectedHeight = projects * 11 * 30 + 28
  const painted = browser.executeAsync(
    `const done = arguments[arguments.length - 1];
     const ready = () => {
       const list = document.querySelector('[role="tree"] > div.relative');
       return list && list.style.height === '${expectedHeight}px' &&
         [...list.querySelectorAll('[role="treeitem"]')].some((row) => row.textContent.startsWith('Projekt 0'));
     };
     (${paintedWhen})(ready).then(done)`,
  )
  await browser.keys(['Enter'])
  const paintedAt = await painted
  const [requested, loaded] = await browser.execute(() =>
    ['vantorel:inventory-requested', 'vantorel:inventory-loaded'].map(
      (name) => performance.getEntriesByName(name).at(-1)?.startTime,
    ),
  )
  if (requested === undefined) throw new Error('the page marked no inventory request')
  if (loaded === undefined) throw new Error('the page marked no loaded inventory')
  return { whole: paintedAt - requested, afterStore: paintedAt - loaded }
}

async function filterToPaint(browser, hits) {
  const input = await shown(browser, '//input[@placeholder="Filtern…"]', 'the filter')
  await input.click()
  const took = await browser.executeAsync(
    `const done = arguments[arguments.length - 1];
     const input = document.querySelector('input[placeholder="Filtern…"]');
     const ready = () => {
       const list = document.querySelector('[role="tree"] > div.relative');
       return list && list.style.height === '${hits * 30 + 28}px' &&
         list.querySelector('[role="treeitem"]')?.getAttribute('data-row-key')?.startsWith('search:');
     };
     const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
     const start = performance.now();
     setValue.call(input, 'keller-nord');
     input.dispatchEvent(new Event('input', { bubbles: true }));
     (${paintedWhen})(ready).then((end) => done(end - start))`,
  )
  await browser.keys(['Escape'])
  await waitFor(async () => (await input.getValue()) === '', { what: 'the filter to clear' })
  return took
}

async function measure(browser, projects) {
  const whole = []
  const load = []
  const filter = []
  for (let i = 0; i < samples; i++) {
    const took = await loadToPaint(browser, projects)
    whole.push(took.whole)
    load.push(took.afterStore)
    filter.push(await filterToPaint(browser, projects))
  }
  return { whole: median(whole), load: median(load), filter: median(filter) }
}

// store_load_tree of the program's database while the program is idle, the median of one load in
// each of several fresh processes, as the program reads it once at each unlock.
function databaseRead(home) {
  const db = path.join(home.appData, 'vantorel.db')
  const loads = Array.from({ length: samples }, () =>
    Number(execFileSync(treeLoadBench, ['load', db, '1'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim()),
  )
  return median(loads)
}

if (!treeLoadBench) throw new Error('TREE_LOAD_BENCH names no tree_load_bench program')
const program = await startProgram({ asUsersRunIt: true })
let failed = false
try {
  const { browser } = program
  await waitForMainWindow(browser)
  await invoke(browser, 'vault_setup', { password, remember: false })
  await addProjects(browser, 0, 2)
  const small = await measure(browser, 2)
  await addProjects(browser, 2, 200)
  const { connections } = await invoke(browser, 'tree_load', {})
  if (connections.length !== 20000) throw new Error(`expected 20,000 connections, found ${connections.length}`)
  const large = await measure(browser, 200)
  const read = databaseRead(program.home)

  const wholeRatio = large.whole / read
  const loadRatio = large.load / small.load
  const filterRatio = large.filter / small.filter
  const ms = (value) => `${value.toFixed(1)} ms`
  console.log(`unlock's tree request to first complete paint: 200: ${ms(small.whole)}   20,000: ${ms(large.whole)}`)
  console.log(`database read of the 20,000 (store_load_tree):  ${ms(read)}`)
  console.log(`tree in the store to first complete paint:     200: ${ms(small.load)}   20,000: ${ms(large.load)}`)
  console.log(`filter to its results:                         200: ${ms(small.filter)}   20,000: ${ms(large.filter)}`)
  console.log(`request to paint / database read: ${wholeRatio.toFixed(2)} (limit ${limit})`)
  console.log(`load ratio 20,000 / 200:          ${loadRatio.toFixed(2)} (limit ${limit})`)
  console.log(`filter ratio 20,000 / 200:        ${filterRatio.toFixed(2)} (limit ${limit})`)
  failed = wholeRatio > limit || loadRatio > limit || filterRatio > limit
} finally {
  await program.stop()
}
process.exit(failed ? 1 : 0)
