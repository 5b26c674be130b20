// Closing the main window, once the splash has gone, closes the last window: the program ends with
// exit code 0.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { startProgram, waitFor, waitForMainWindow, windowSizes } from "./support/program.mjs";

let program;
after(async () => {
  await program?.stop();
});

test("closing the main window as the last one ends the program with exit code 0", async () => {
  program = await startProgram({ recordExit: true });
  const { browser } = program;
  await waitForMainWindow(browser);
  const sizes = () => windowSizes(program.display);
  await waitFor(() => sizes().join() === "1360x860", { what: "the splash to close" });
  assert.equal(program.exitCode(), null);

  // The answer may be lost with the window; what counts is that the program ends.
  await browser
    .execute(() => {
      window.__VANTOREL_IPC__.window.close();
    })
    .catch(() => {});
  await waitFor(() => program.exitCode() !== null, { timeout: 10000, what: "the program to end" });
  const code = program.exitCode();
  assert.equal(code, 0);
  assert.deepEqual(sizes(), []);
});
