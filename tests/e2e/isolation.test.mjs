// The bridge exists only in app-origin top frames of the main view, and the main view cannot be sent
// to another origin.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { startProgram, inPage } from "./support/program.mjs";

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

test("the app page has the bridge and loads no frames: a frame address is refused by the policy, a srcdoc frame stays empty", async () => {
  const { browser } = program;
  assert.equal(await browser.execute(() => typeof window.__VANTOREL_IPC__), "object");
  const refused = await inPage(
    browser,
    (ipc) =>
      new Promise((resolve) => {
        document.addEventListener("securitypolicyviolation", (event) =>
          resolve([event.violatedDirective, event.blockedURI]),
        );
        const frame = document.createElement("iframe");
        frame.src = "app://localhost/index.html";
        document.body.append(frame);
      }),
  );
  assert.deepEqual(refused.value, ["frame-src", "app://localhost/index.html"]);

  await browser.execute(() => {
    const frame = document.createElement("iframe");
    frame.id = "outside";
    frame.sandbox = "allow-scripts";
    frame.srcdoc = "<!doctype html><p>outside</p>";
    document.body.append(frame);
  });
  // The frame's navigation is decided before this call is answered: both pass the same connection.
  await inPage(browser, (ipc) => ipc.invoke("vault_status", {}));
  await browser.switchFrame(await browser.$("#outside"));
  const inside = await browser.execute(() => [
    location.href,
    document.body?.textContent ?? "",
    typeof window.__VANTOREL_IPC__,
  ]);
  await browser.switchFrame(null);
  assert.deepEqual(inside, ["about:blank", "", "undefined"]);
});

test("the main view refuses navigation to another origin", async () => {
  const { browser } = program;
  const { port } = server.address();
  await browser.setTimeout({ pageLoad: 3000 });
  // A navigation let through ends this call once its page has loaded, so after its request; a
  // refused one runs into the page-load bound. The view has decided before it answers the call
  // below: both pass the same connection.
  await browser.url(`http://127.0.0.1:${port}/outside`).catch(() => {});
  await inPage(browser, (ipc) => ipc.invoke("vault_status", {}));
  assert.equal(requests, 0, "the outside page was requested");
  assert.match(await browser.getUrl(), /^app:\/\/localhost\//);
  assert.equal(await browser.execute(() => typeof window.__VANTOREL_IPC__), "object");
});
