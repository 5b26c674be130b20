// Unlocking with the key remembered in the desktop's Secret Service (a gnome-keyring started on
// the test's own bus): switched on in the settings, used at the next start, held back after a
// lock by hand.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import path from "node:path";
import { inPage, startProgram, waitFor, waitForMainWindow } from "./support/program.mjs";
import { button, setUpVault, shown, textShown, vaultButton } from "./support/ui.mjs";

let program;
before(async () => {
  program = await startProgram({ secretService: true });
});
after(async () => {
  await program?.stop();
});

const status = async () =>
  (await inPage(program.browser, (ipc) => ipc.invoke("vault_status"))).value;

test("the switch in the settings remembers the key in the Secret Service", async () => {
  const { browser } = program;
  await setUpVault(browser, "Nordlicht-2026");
  await browser.keys(["Control", ","]);
  const toggle = await shown(
    browser,
    '//button[@role="switch"][following-sibling::label[contains(., "Desktop-Anmeldung entsperren")]]',
    "the desktop-login switch",
  );
  await toggle.click();
  await textShown(browser, "Tresor wird künftig mit der Desktop-Anmeldung entsperrt.");
  assert.equal(await toggle.getAttribute("aria-checked"), "true");
  assert.equal((await status()).remembered, true);
  assert.ok(existsSync(path.join(program.home.appData, "vault.dpapi")));
});

test("the next start unlocks without the master password", async () => {
  const { browser } = program;
  await browser.reloadSession();
  await waitForMainWindow(browser);
  await vaultButton(browser, "entsperrt");
  assert.deepEqual(await status(), { initialized: true, unlocked: true, remembered: true });
  assert.equal((await browser.$$('//h1[normalize-space(.)="Tresor entsperren"]')).length, 0);
});

test("after a lock by hand it unlocks only when asked to", async () => {
  const { browser } = program;
  await browser.keys(["Control", "l"]);
  const unlock = await button(browser, "Mit der Desktop-Anmeldung entsperren");
  // React runs a shown screen's effects before it renders anything new, so after this keystroke an
  // unlock the screen started by itself would be sent ahead of the status below.
  await (await shown(browser, '//input[@type="password"]', "the password field")).addValue("x");
  assert.equal((await status()).unlocked, false, "the screen did not unlock by itself");
  await unlock.click();
  await vaultButton(browser, "entsperrt");
  await waitFor(async () => (await status()).unlocked, { what: "the vault to unlock" });
});
