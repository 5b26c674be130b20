// Commands and events through the real bridge and command layer.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startProgram, inPage } from "./support/program.mjs";

let program;
before(async () => {
  program = await startProgram();
});
after(async () => {
  await program?.stop();
});

test("vault_status answers from the fresh data directory", async () => {
  const reply = await inPage(program.browser, (ipc) => ipc.invoke("vault_status", {}));
  assert.deepEqual(reply, {
    fulfilled: true,
    value: { initialized: false, unlocked: false, remembered: false },
  });
});

test("a decoding failure rejects with its text and changes nothing", async () => {
  const reply = await inPage(program.browser, (ipc) =>
    ipc.invoke("vault_setup", { password: "geheim-geheim-1" }),
  );
  assert.deepEqual(reply, {
    fulfilled: false,
    reason:
      "invalid args `remember` for command `vault_setup`: command vault_setup missing required key remember",
  });
  const status = await inPage(program.browser, (ipc) => ipc.invoke("vault_status"));
  assert.equal(status.value.initialized, false);
});

test("messages without the key or with a wrong one are dropped", async () => {
  await program.browser.execute(() => {
    const post = (message) =>
      window.webkit.messageHandlers.ipc.postMessage(JSON.stringify(message));
    const args = { password: "geheim-geheim-1", remember: false };
    post({ id: 900001, cmd: "vault_setup", args });
    post({ key: "wrong-key-wrong-key-", id: 900002, cmd: "vault_setup", args });
    post({ key: null, id: 900003, cmd: "vault_setup", args });
  });
  // Replies are delivered in order, so once this one is back the dropped ones would have run.
  const status = await inPage(program.browser, (ipc) => ipc.invoke("vault_status"));
  assert.deepEqual(status.value, { initialized: false, unlocked: false, remembered: false });
});

test("an event broadcast by the back end reaches the page listeners in order, and unlisten stops it", async () => {
  const reply = await inPage(program.browser, async (ipc) => {
    const seen = [];
    const unlisten = ipc.listen("e2e://ping", (event) => seen.push(event));
    await ipc.emit("e2e://ping", { n: 1 });
    await ipc.emit("e2e://ping", { n: 2, text: "Grüße" });
    unlisten();
    await ipc.emit("e2e://ping", { n: 3 });
    return seen;
  });
  assert.deepEqual(reply.value, [
    { event: "e2e://ping", payload: { n: 1 } },
    { event: "e2e://ping", payload: { n: 2, text: "Grüße" } },
  ]);
});

test("an unknown command is answered with its failure text", async () => {
  const reply = await inPage(program.browser, (ipc) => ipc.invoke("no_such_command", {}));
  assert.equal(reply.fulfilled, false);
  assert.match(reply.reason, /no_such_command/);
});
