// The About dialog in the real program: opened from the help menu, with its version line, and
// actually painted (a screenshot that is more than one flat colour).
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startProgram } from './support/program.mjs'
import { shown } from './support/ui.mjs'
import { setUpInventory } from './support/inventory.mjs'
import { colourCount, decodePng } from './support/png.mjs'

let program
before(async () => {
  program = await startProgram()
  await setUpInventory(program.browser, 'Nordlicht-2026', (save) => save.tenant({ name: 'Nordwerk' }))
})
after(async () => {
  await program?.stop()
})

test('the About dialog shows the version line and is painted', async () => {
  const { browser } = program
  await (await shown(browser, '//button[@role="menuitem"][normalize-space(.)="Hilfe"]', 'the help menu')).click()
  await (await shown(browser, '//*[@role="menuitem"][starts-with(normalize-space(.), "Über Olvande Corvantis")]', 'the About entry')).click()
  const dialog = await shown(browser, '//*[@role="dialog"][@aria-label="Über Olvande Corvantis" or .//*[normalize-space(.)="Über Olvande Corvantis"]]', 'the About dialog')
  const text = await dialog.getText()
  assert.match(text, /Version 1\.1\.6 · Build [0-9a-f]{7,} · \d{1,2}\.\d{1,2}\.\d{4}/)

  const shot = decodePng(Buffer.from(await browser.takeScreenshot(), 'base64'))
  assert.ok(shot.width >= 900 && shot.height >= 560, `screenshot of ${shot.width} x ${shot.height}`)
  const colours = colourCount(shot)
  assert.ok(colours > 50, `the screenshot holds only ${colours} colours`)
})
