// The vault screen: setting the vault up with its checks, locking with Ctrl+L and unlocking.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { inPage, startProgram, waitForMainWindow } from "./support/program.mjs";
import { alertText, button, shown, typeInto, vaultButton } from "./support/ui.mjs";

const master = "Nordlicht-2026";
let program;
before(async () => {
  program = await startProgram();
  await waitForMainWindow(program.browser);
});
after(async () => {
  await program?.stop();
});

const status = async () =>
  (await inPage(program.browser, (ipc) => ipc.invoke("vault_status"))).value;
const heading = (text) => shown(program.browser, `//h1[normalize-space(.)="${text}"]`, text);

async function submitSetup(password, repeat) {
  await typeInto(program.browser, "Master-Passwort", password);
  await typeInto(program.browser, "Wiederholen", repeat);
  await (await button(program.browser, "Tresor anlegen")).click();
}

test("the first start sets the vault up only with a long enough, repeated password", async () => {
  await heading("Tresor einrichten");
  // Taking over a backup instead is a link in the accent colour.
  const restore = await button(
    program.browser,
    "Stattdessen Daten aus einer Sicherung übernehmen…",
  );
  assert.equal(
    await program.browser.execute((el) => getComputedStyle(el).color, restore),
    "rgb(124, 147, 255)",
  );
  await submitSetup("1234567", "1234567");
  assert.equal(await alertText(program.browser), "Mindestens 8 Zeichen.");
  await submitSetup(master, `${master}!`);
  assert.equal(await alertText(program.browser), "Die Passwörter stimmen nicht überein.");
  assert.equal((await status()).initialized, false, "nothing reached the back end");

  await submitSetup(master, master);
  await vaultButton(program.browser, "entsperrt");
  assert.deepEqual(await status(), { initialized: true, unlocked: true, remembered: false });
});

test("Ctrl+L locks the vault, a wrong password is refused with its text, the right one unlocks", async () => {
  const { browser } = program;
  await browser.keys(["Control", "l"]);
  await heading("Tresor entsperren");
  assert.equal((await status()).unlocked, false);
  assert.equal(
    (await browser.$$('//button[normalize-space(.)="Mit der Desktop-Anmeldung entsperren"]'))
      .length,
    0,
  );

  const refusal = await inPage(browser, (ipc) =>
    ipc.invoke("vault_unlock", { password: "falsch-falsch", remember: false }),
  );
  await typeInto(browser, "Master-Passwort", "falsch-falsch");
  await browser.keys(["Enter"]);
  assert.equal(await alertText(browser), refusal.reason);

  await typeInto(browser, "Master-Passwort", master);
  await browser.keys(["Enter"]);
  await vaultButton(browser, "entsperrt");
  assert.equal((await status()).unlocked, true);
});
