// The navigator in the real program: filtering, deleting with its question and confirmation, and
// a folder refused when dragged into its own sub-folder. The records are made through the bridge.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { inPage, startProgram, waitFor } from "./support/program.mjs";
import { button, navigatorNames, query, shown, textShown } from "./support/ui.mjs";
import { dragOnto, row, setUpInventory } from "./support/inventory.mjs";

let program;
let made;
before(async () => {
  program = await startProgram();
  made = await setUpInventory(program.browser, "Nordlicht-2026", async (save) => {
    const tenant = await save.tenant({ name: "Nordwerk" });
    const servers = await save.folder({ tenantId: tenant.id, name: "Server" });
    const linux = await save.folder({ tenantId: tenant.id, parentId: servers.id, name: "Linux" });
    await save.connection({
      tenantId: tenant.id,
      folderId: servers.id,
      name: "DC01",
      protocol: "rdp",
      host: "10.20.0.10",
    });
    await save.connection({
      tenantId: tenant.id,
      name: "Firewall",
      protocol: "web",
      host: "https://10.20.0.1",
      notes: "Zugang über das Kellernetz",
    });
    const doomed = await save.connection({
      tenantId: tenant.id,
      name: "Altgerät",
      protocol: "telnet",
      host: "10.20.0.99",
    });
    return { tenant, servers, linux, doomed };
  });
});
after(async () => {
  await program?.stop();
});

const filterField = () => shown(program.browser, '//input[@placeholder="Filtern…"]', "the filter");

test("the filter lists matches from names, hosts and notes as search results only", async () => {
  const { browser } = program;
  // Typed as one value: separate key presses of a doubled letter can merge into one.
  await (await filterField()).setValue("kellernetz");
  await textShown(browser, "Suchergebnisse");
  await waitFor(async () => (await navigatorNames(browser)).length === 1, { what: "one result" });
  assert.deepEqual(await navigatorNames(browser), ["FirewallNordwerk"]);
  assert.equal((await browser.$$('//*[normalize-space(text())="Projekte"]')).length, 0);

  await browser.keys(["Escape"]);
  await textShown(browser, "Projekte");
  assert.equal(await (await filterField()).getValue(), "");
  assert.ok((await navigatorNames(browser)).some((name) => name.startsWith("Server")));
});

test("Delete asks first, then deletes the connection and confirms with a toast", async () => {
  const { browser } = program;
  await (await row(browser, "Altgerät")).click();
  await browser.keys(["Delete"]);
  await shown(
    browser,
    '//*[@role="dialog"][.//h2[normalize-space(.)="Wirklich löschen?"]]',
    "the question",
  );
  await textShown(browser, "Die Verbindung „Altgerät“ wird gelöscht.");
  await (await button(browser, "Löschen")).click();
  await textShown(browser, "„Altgerät“ gelöscht");
  await waitFor(
    async () => !(await navigatorNames(browser)).some((name) => name.startsWith("Altgerät")),
    {
      what: "the row to go",
    },
  );
  const [stored] = query(
    program,
    `SELECT deleted_at FROM connection WHERE id = '${made.doomed.id}'`,
  );
  assert.notEqual(stored.deleted_at, null);
});

test("a folder dragged into its own sub-folder is refused and stays where it was", async () => {
  const { browser } = program;
  const servers = await row(browser, "Server");
  await servers.click();
  await browser.keys(["ArrowRight"]);
  const linux = await row(browser, "Linux");
  await dragOnto(browser, servers, linux);
  await textShown(browser, "Ein Ordner kann nicht in sich selbst verschoben werden.");
  // A save the drop had sent would be answered first: the inventory commands and this one run one
  // after another on the program's UI thread, in the order the page sent them.
  await inPage(browser, (ipc) => ipc.invoke("vault_status", {}));
  const [stored] = query(program, `SELECT parent_id FROM folder WHERE id = '${made.servers.id}'`);
  assert.equal(stored.parent_id, null);
});
