// The settings dialog keeps the automatic-lock choice once closed.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startProgram } from "./support/program.mjs";
import { dialogClosed, setUpVault, shown } from "./support/ui.mjs";

let program;
before(async () => {
  program = await startProgram();
  await setUpVault(program.browser, "Nordlicht-2026");
});
after(async () => {
  await program?.stop();
});

test("a new automatic-lock time holds after Escape and in the next dialog", async () => {
  const { browser } = program;
  await browser.keys(["Control", ","]);
  await shown(browser, '//h2[normalize-space(.)="Einstellungen"]', "the settings");
  const select = () =>
    shown(
      browser,
      '//section[@aria-label="Automatisch sperren"]//button[@role="combobox"]',
      "the lock time",
    );
  assert.equal(await (await select()).getText(), "Nach 30 Minuten");
  await (await select()).click();
  await (
    await shown(browser, '//*[@role="option"][normalize-space(.)="Nach 5 Minuten"]', "the option")
  ).click();
  await browser.keys(["Escape"]);
  await dialogClosed(browser, "Einstellungen");
  assert.equal(await browser.execute(() => localStorage.getItem("vantorel.autolockMinutes")), "5");

  await browser.keys(["Control", ","]);
  assert.equal(await (await select()).getText(), "Nach 5 Minuten");
});
