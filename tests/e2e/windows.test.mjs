// The splash hand-over: "splash" (760 x 460) alone at start, after about 5 seconds "main"
// (1360 x 860, at least 900 x 560) shown and "splash" gone.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startProgram, waitFor, windowSizes } from "./support/program.mjs";

let program;
before(async () => {
  program = await startProgram();
});
after(async () => {
  await program?.stop();
});

const sizes = () => windowSizes(program.display);

test("the splash shows alone, then hands over to the main window after 5 seconds", async () => {
  const { browser } = program;
  const startedAt = program.programStartedAt();
  const sinceStart = () => Date.now() - startedAt;

  // The hand-over's own timer bounds these checks, not a guess of how fast the session starts: the
  // X server shows the splash alone after the page answered, so the page was still hidden before
  // the hand-over.
  assert.equal(await browser.execute(() => document.visibilityState), "hidden");
  // The splash is shown once its page has loaded, which the main page's load does not wait for.
  await waitFor(() => sizes().join() === "760x460", { what: "the splash alone" });
  assert.equal(await browser.execute(() => document.visibilityState), "hidden");
  assert.equal(await browser.getTitle(), "Olvande Corvantis");

  await waitFor(async () => (await browser.execute(() => document.visibilityState)) === "visible", {
    timeout: 10000,
    what: "the main window",
  });
  // Not before the timer, which a slow machine only delays; shown by it alone, as the test only
  // looked meanwhile.
  const shownAfter = sinceStart();
  assert.ok(shownAfter >= 5000, `main shown ${shownAfter} ms after the start`);
  assert.equal(await browser.execute(() => document.hasFocus()), true, "main has the focus");
  await waitFor(() => sizes().join() === "1360x860", { what: "the splash to close" });
  const rect = await browser.getWindowRect();
  assert.equal(rect.width, 1360);
  assert.equal(rect.height, 860);
});

test("the main window cannot be made smaller than 900 x 560", async () => {
  const { browser } = program;
  await browser.setWindowRect(null, null, 500, 300);
  const rect = await browser.getWindowRect();
  assert.ok(rect.width >= 900 && rect.height >= 560, `${rect.width} x ${rect.height}`);
});
