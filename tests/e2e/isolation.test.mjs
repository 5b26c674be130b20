// The bridge exists only in app-origin top frames of the main view, and the main view cannot be sent
// to another origin.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { startProgram, sleep } from "./support/program.mjs";

let program;
let server;
let requests = 0;
before(async () => {
  server = createServer((request, response) => {
    requests++;
    response.end("<!doctype html><title>outside</title>");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  program = await startProgram();
});
after(async () => {
  await program?.stop();
  server?.close();
});

test("the app page has the bridge; a frame of another (opaque) origin has none", async () => {
  const { browser } = program;
  assert.equal(await browser.execute(() => typeof window.__VANTOREL_IPC__), "object");
  await browser.execute(() => {
    const frame = document.createElement("iframe");
    frame.id = "outside";
    frame.sandbox = "allow-scripts";
    frame.srcdoc = "<!doctype html><p>outside</p>";
    document.body.append(frame);
  });
  const frame = await browser.$("#outside");
  await frame.waitForExist();
  await sleep(300);
  await browser.switchFrame(frame);
  const inside = await browser.execute(() => [
    String(window.origin),
    typeof window.__VANTOREL_IPC__,
  ]);
  await browser.switchFrame(null);
  assert.deepEqual(inside, ["null", "undefined"]);
});

test("the main view refuses navigation to another origin", async () => {
  const { browser } = program;
  const { port } = server.address();
  await browser.setTimeout({ pageLoad: 3000 });
  await browser.url(`http://127.0.0.1:${port}/outside`).catch(() => {});
  await sleep(500);
  assert.equal(requests, 0, "the outside page was requested");
  assert.match(await browser.getUrl(), /^app:\/\/localhost\//);
  assert.equal(await browser.execute(() => typeof window.__VANTOREL_IPC__), "object");
});
