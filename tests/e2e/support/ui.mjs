// Finding and working the program's own controls by their German texts, as a user would.
import { execFileSync } from "node:child_process";
import path from "node:path";
import { waitFor, waitForMainWindow } from "./program.mjs";

const literal = (text) => (text.includes('"') ? `'${text}'` : `"${text}"`);

// The page changes under a running query; such a query is simply asked again.
async function retrying(query) {
  try {
    return await query();
  } catch (error) {
    if (/stale element/i.test(String(error?.message))) return null;
    throw error;
  }
}

// Elements found by XPath, waited for until one is displayed.
export async function shown(browser, xpath, what = xpath) {
  return waitFor(
    () =>
      retrying(async () => {
        for (const element of await browser.$$(xpath))
          if (await element.isDisplayed()) return element;
        return null;
      }),
    { what },
  );
}

const count = (browser, xpath) =>
  browser.execute(
    (query) =>
      document.evaluate(`count(${query})`, document, null, XPathResult.NUMBER_TYPE, null)
        .numberValue,
    xpath,
  );

export const button = (browser, name) =>
  shown(
    browser,
    `//button[normalize-space(.)=${literal(name)} or @aria-label=${literal(name)}]`,
    `the button ${name}`,
  );

// The control of a labelled field: the caption is the label's first text.
export const field = (browser, label, control = "input") =>
  shown(
    browser,
    `//label[span[1][normalize-space(text()[1])=${literal(label)}]]//${control}`,
    `the field ${label}`,
  );

export const textShown = (browser, text) =>
  shown(browser, `//*[normalize-space(text())=${literal(text)}]`, `the text ${text}`);

// Emptied by the keyboard, so that the page sees every change as the user's input.
export async function typeText(browser, input, text) {
  await input.click();
  await browser.keys(["Control", "a"]);
  await browser.keys(["Backspace"]);
  await input.addValue(text);
}

export async function typeInto(browser, label, text, control = "input") {
  const input = await field(browser, label, control);
  await typeText(browser, input, text);
  return input;
}

// A select box: opens it from its field and picks the option with that label.
export async function choose(browser, label, option) {
  const trigger = await field(browser, label, 'button[@role="combobox"]');
  await trigger.click();
  const item = await shown(
    browser,
    `//*[@role="option"][normalize-space(.)=${literal(option)}]`,
    option,
  );
  await item.click();
  await waitFor(async () => (await count(browser, '//*[@role="listbox"]')) === 0, {
    what: "the list to close",
  });
}

export async function openTab(browser, name) {
  const tab = await shown(
    browser,
    `//*[@role="tab"][normalize-space(.)=${literal(name)}]`,
    `the tab ${name}`,
  );
  await tab.click();
}

export async function dialogClosed(browser, title) {
  await waitFor(
    async () =>
      (await count(browser, `//*[@role="dialog"][.//h2[normalize-space(.)=${literal(title)}]]`)) ===
      0,
    { what: `the dialog ${title} to close` },
  );
}

export async function navigatorNames(browser) {
  return browser.execute(() =>
    [...document.querySelectorAll('[role="tree"] [role="treeitem"]')].map((row) =>
      row.textContent.trim(),
    ),
  );
}

export async function alertText(browser) {
  const alert = await shown(browser, '//*[@role="alert"]', "the error line");
  return alert.getText();
}

// Sets the vault up through its screen; resolves once the work area shows.
export async function setUpVault(browser, password) {
  await waitForMainWindow(browser);
  await shown(browser, '//h1[normalize-space(.)="Tresor einrichten"]', "the setup screen");
  await typeInto(browser, "Master-Passwort", password);
  await typeInto(browser, "Wiederholen", password);
  await (await button(browser, "Tresor anlegen")).click();
  await vaultButton(browser, "entsperrt");
}

// The status bar's vault button, by the state it names.
export const vaultButton = (browser, state) =>
  shown(
    browser,
    `//button[normalize-space(.)=${literal(`Tresor ${state}`)}]`,
    `the vault ${state}`,
  );

export function query(program, sql) {
  const db = path.join(program.home.appData, "vantorel.db");
  return JSON.parse(
    execFileSync("sqlite3", ["-json", "-readonly", db, sql], { encoding: "utf8" }) || "[]",
  );
}
