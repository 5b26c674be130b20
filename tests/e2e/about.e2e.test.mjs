// The About dialog in the real program: opened from the help menu, with its version line, and
// actually painted (the window on the X screen holds more than one flat colour).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startProgram, viewableWindows } from "./support/program.mjs";
import { shown } from "./support/ui.mjs";
import { setUpInventory } from "./support/inventory.mjs";
import { captureWindow, colourCount } from "./support/xwd.mjs";

let program;
before(async () => {
  program = await startProgram();
  await setUpInventory(program.browser, "Nordlicht-2026", (save) =>
    save.tenant({ name: "Nordwerk" }),
  );
});
after(async () => {
  await program?.stop();
});

test("the About dialog shows the version line and is painted", async () => {
  const { browser } = program;
  await (
    await shown(browser, '//button[@role="menuitem"][normalize-space(.)="Hilfe"]', "the help menu")
  ).click();
  await (
    await shown(
      browser,
      '//*[@role="menuitem"][starts-with(normalize-space(.), "Über Olvande Corvantis")]',
      "the About entry",
    )
  ).click();
  const dialog = await shown(
    browser,
    '//*[@role="dialog"][@aria-label="Über Olvande Corvantis" or .//*[normalize-space(.)="Über Olvande Corvantis"]]',
    "the About dialog",
  );
  const text = await dialog.getText();
  assert.match(text, /Version 1\.1\.6 · Build [0-9a-f]{7,} · \d{1,2}\.\d{1,2}\.\d{4}/);

  // Captured from the X server rather than through WebDriver, whose snapshot of an idle page now and
  // then never answers.
  const main = viewableWindows(program.display).find((w) => w.width >= 900 && w.height >= 560);
  assert.ok(main, "the main window is on the screen");
  const shot = captureWindow(program.display, main.id);
  assert.ok(shot.width >= 900 && shot.height >= 560, `capture of ${shot.width} x ${shot.height}`);
  const colours = colourCount(shot);
  assert.ok(colours > 50, `the screenshot holds only ${colours} colours`);
});
