// The built-in help in the real program: F1 at the topic that fits, above the dialog it came from,
// the folding search with its marks, links and related topics, the history and its keys, and the
// keyboard the window keeps to itself.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startProgram, waitFor, waitForMainWindow } from "./support/program.mjs";
import { setUpVault, shown } from "./support/ui.mjs";

const password = "Nordlicht-2026";
const helpXpath = '//*[@role="dialog"][.//h2[normalize-space(.)="Hilfe"]]';
let program;
before(async () => {
  program = await startProgram();
  await waitForMainWindow(program.browser);
});
after(async () => {
  await program?.stop();
});

const count = (xpath) =>
  program.browser.execute(
    (query) =>
      document.evaluate(`count(${query})`, document, null, XPathResult.NUMBER_TYPE, null)
        .numberValue,
    xpath,
  );
const helpShown = () => shown(program.browser, helpXpath, "the help window");
const helpClosed = () =>
  waitFor(async () => (await count(helpXpath)) === 0, { what: "the help window to close" });
const articleTitle = async () =>
  (await shown(program.browser, '//*[@id="help-article-title"]', "the topic's title")).getText();
const showsTopic = (title) =>
  waitFor(async () => (await articleTitle()) === title, { what: `the topic ${title}` });
const helpButton = (name) =>
  shown(program.browser, `${helpXpath}//button[@aria-label="${name}"]`, `the button ${name}`);
const searchField = () =>
  shown(program.browser, `${helpXpath}//input[@aria-label="Hilfe durchsuchen"]`, "the search");
const articleScroll = () =>
  program.browser.execute(() => document.querySelector("[data-help-article]").scrollTop);
const scrollArticleDown = async () => {
  await program.browser.execute(() => {
    document.querySelector("[data-help-article]").scrollTop = 100000;
  });
  assert.ok((await articleScroll()) > 0, "the topic is long enough to scroll");
};
const paletteOpen = async () => (await count('//input[@role="combobox"]')) > 0;

async function search(text) {
  const field = await searchField();
  await field.click();
  await program.browser.keys(["Control", "a"]);
  await program.browser.keys(["Backspace"]);
  await field.addValue(text);
  assert.equal(await field.getValue(), text);
  const line = await shown(
    program.browser,
    `${helpXpath}//p[contains(normalize-space(.), " Treffer")]`,
    "the hit count",
  );
  const first = await shown(
    program.browser,
    `${helpXpath}//ul[@aria-label="Suchergebnisse"]/li[1]//span[1]`,
    "the first hit",
  );
  return { line: await line.getText(), first: await first.getText() };
}

test("F1 on the vault screen opens the vault's topic and closes it again", async () => {
  const { browser } = program;
  await shown(browser, '//h1[normalize-space(.)="Tresor einrichten"]', "the setup screen");
  await browser.keys(["F1"]);
  await helpShown();
  await showsTopic("Der Tresor und das Master-Passwort");
  await browser.keys(["F1"]);
  await helpClosed();
  await setUpVault(browser, password);
});

test("F1 in the settings opens their topic above them; F1 again leaves the settings open", async () => {
  const { browser } = program;
  await browser.keys(["Control", ","]);
  const settings = '//*[@role="dialog"][.//h2[normalize-space(.)="Einstellungen"]]';
  await shown(browser, settings, "the settings");
  await browser.keys(["F1"]);
  await helpShown();
  await showsTopic("Einstellungen");
  await browser.keys(["F1"]);
  await helpClosed();
  await shown(browser, settings, "the settings, still open");
  await browser.keys(["Escape"]);
  await waitFor(async () => (await count(settings)) === 0, { what: "the settings to close" });
});

test("ä and ae find the same topics, and the snippets mark the word as written", async () => {
  const { browser } = program;
  await browser.keys(["F1"]);
  await helpShown();
  const written = await search("ändern");
  const spelled = await search("aendern");
  assert.match(written.line, /^\d+ Treffer$/);
  assert.deepEqual(spelled, written);
  await shown(
    browser,
    `${helpXpath}//ul[@aria-label="Suchergebnisse"]//mark[normalize-space(.)="ändern"]`,
    "a marked ändern in a snippet",
  );
  // Escape empties the query first, and the window stays.
  await browser.keys(["Escape"]);
  await waitFor(async () => (await (await searchField()).getValue()) === "", {
    what: "the query to be emptied",
  });
  await helpShown();
});

test("a link in a body and a related topic open their pages at the top", async () => {
  const { browser } = program;
  await (
    await shown(
      browser,
      `${helpXpath}//nav[@aria-label="Inhalt"]//button[normalize-space(.)="Willkommen bei Olvande Corvantis"]`,
      "the first topic",
    )
  ).click();
  await showsTopic("Willkommen bei Olvande Corvantis");
  await scrollArticleDown();
  await (
    await shown(
      browser,
      `${helpXpath}//article//p//button[normalize-space(.)="Tresor"]`,
      "the link to the vault",
    )
  ).click();
  await showsTopic("Der Tresor und das Master-Passwort");
  assert.equal(await articleScroll(), 0);

  await scrollArticleDown();
  const related = await shown(
    browser,
    `${helpXpath}//article//div[span[normalize-space(.)="Siehe auch"]]/button[1]`,
    "the first related topic",
  );
  const relatedTitle = await related.getText();
  await related.click();
  await showsTopic(relatedTitle);
  assert.equal(await articleScroll(), 0);
});

test("the history walks with Alt+arrows and its buttons, which are disabled at its ends", async () => {
  const { browser } = program;
  const page = await browser.execute(() => location.href);
  const disabled = async (name) =>
    (await (await helpButton(name)).getAttribute("disabled")) !== null;
  const relatedTitle = await articleTitle();

  assert.equal(await disabled("Vor (Alt+→)"), true);
  await browser.keys(["Alt", "ArrowLeft"]);
  await showsTopic("Der Tresor und das Master-Passwort");
  await (await helpButton("Zurück (Alt+←)")).click();
  await showsTopic("Willkommen bei Olvande Corvantis");
  await waitFor(async () => disabled("Zurück (Alt+←)"), { what: "the start of the history" });
  // At the start Alt+← moves nothing.
  await browser.keys(["Alt", "ArrowLeft"]);
  assert.equal(await articleTitle(), "Willkommen bei Olvande Corvantis");

  await browser.keys(["Alt", "ArrowRight"]);
  await showsTopic("Der Tresor und das Master-Passwort");
  await (await helpButton("Vor (Alt+→)")).click();
  await showsTopic(relatedTitle);
  await waitFor(async () => disabled("Vor (Alt+→)"), { what: "the end of the history" });
  assert.equal(await disabled("Zurück (Alt+←)"), false);
  // The web view's own history never moved.
  assert.equal(await browser.execute(() => location.href), page);
});

test("while the help is shown Ctrl+K opens no palette; once it is closed it does", async () => {
  const { browser } = program;
  await helpShown();
  await browser.keys(["Control", "k"]);
  await browser.keys(["Control", "l"]);
  await helpShown();
  assert.equal(await paletteOpen(), false);
  await (await helpButton("Schließen")).click();
  await helpClosed();
  await browser.keys(["Control", "k"]);
  await waitFor(paletteOpen, { what: "the palette" });
});
