// The About dialog in the real program: opened from the help menu, with its version line, and
// actually painted (the window on the X screen holds more than one flat colour). The splash and the
// About dialog name the commit the front end was built from, with that commit's date.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startProgram, viewableWindows, waitFor } from "./support/program.mjs";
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

const repository = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");

// The commit's own date as the build stamps it (the committer date, or SOURCE_DATE_EPOCH), written
// day.month.year in the local time zone, as the program and this test share it.
function commitLine(id) {
  const git = (...args) =>
    execFileSync("git", ["-C", repository, ...args], { encoding: "utf8" }).trim();
  assert.equal(git("cat-file", "-t", id), "commit", `${id} is a commit of this repository`);
  const epoch = process.env.SOURCE_DATE_EPOCH;
  const time = epoch
    ? new Date(Number(epoch) * 1000)
    : new Date(git("log", "-1", "--format=%cI", id));
  const date = `${time.getDate()}.${time.getMonth() + 1}.${time.getFullYear()}`;
  return { version: `Version 1.1.6 · Build ${id} · ${date}`, year: time.getFullYear() };
}

let aboutLine;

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
  const line = /Version 1\.1\.6 · Build ([0-9a-f]{7,}) · \d{1,2}\.\d{1,2}\.\d{4}/.exec(text);
  assert.ok(line, text);
  assert.equal(line[0], commitLine(line[1]).version);
  aboutLine = line[0];

  // Captured from the X server rather than through WebDriver, whose snapshot of an idle page now and
  // then never answers.
  const main = viewableWindows(program.display).find((w) => w.width >= 900 && w.height >= 560);
  assert.ok(main, "the main window is on the screen");
  const shot = captureWindow(program.display, main.id);
  assert.ok(shot.width >= 900 && shot.height >= 560, `capture of ${shot.width} x ${shot.height}`);
  const colours = colourCount(shot);
  assert.ok(colours > 50, `the screenshot holds only ${colours} colours`);
});

test("the splash page shows the same build line and the commit's year", async () => {
  assert.ok(aboutLine, "the About dialog's line was read");
  const { browser } = program;
  // The splash window has gone by now; its page, from the same origin, is loaded into the main view.
  await browser.execute(() => location.assign(new URL("splash.html", location.href).href));
  const read = async () => {
    try {
      return await browser.execute(() => {
        const version = document.getElementById("version")?.textContent ?? "";
        return version && { version, copyright: document.getElementById("copyright").textContent };
      });
    } catch (error) {
      // The driver may reach the view while the page is replaced.
      if (/unload event|no such frame|stale/i.test(String(error))) return null;
      throw error;
    }
  };
  const footer = await waitFor(read, { timeout: 15000, what: "the splash page's footer" });
  assert.equal(footer.version, aboutLine);
  const id = /Build ([0-9a-f]+)/.exec(aboutLine)[1];
  assert.match(footer.copyright, new RegExp(`^© ${commitLine(id).year} `));
});
