// The page script of the bridge on its own, in a bare script context: the message format, reply
// delivery, and the page side of byte channels as the web process drives it. No program needed.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import vm from "node:vm";

const source = readFileSync(
  new URL("../../app/src/shell/page/ipc_bridge.js", import.meta.url),
  "utf8",
).replace("__VANTOREL_IPC_KEY__", "k".repeat(20));

function load({ origin = "app://localhost" } = {}) {
  const posted = [];
  const registered = [];
  const context = {
    location: { origin },
    webkit: { messageHandlers: { ipc: { postMessage: (text) => posted.push(JSON.parse(text)) } } },
    __VANTOREL_CHANNELS__: (key, sink) => registered.push({ key, sink }),
    addEventListener: () => {},
    btoa,
    console,
    crypto,
    URL,
    Uint8Array,
    Uint32Array,
  };
  context.window = context;
  context.top = context;
  vm.createContext(context);
  vm.runInContext(source, context);
  return { ipc: context.__VANTOREL_IPC__, posted, registered, sink: registered[0]?.sink };
}

// A channel announced in an argument object, with what it received.
function announce(ipc) {
  const received = [];
  let ended = 0;
  const channel = new ipc.Channel((message) => received.push(Array.from(message)));
  channel.onend = () => ended++;
  const text = JSON.stringify({ onData: channel });
  const id = Number(/^\{"onData":"__CHANNEL__:(\d+)"\}$/.exec(text)[1]);
  assert.equal(id, channel.id);
  return { id, received, ended: () => ended };
}

test("invoke posts the keyed message and settles with the delivered reply", async () => {
  const { ipc, posted } = load();
  const ok = ipc.invoke("vault_status", {});
  const failed = ipc.invoke("vault_unlock", { password: "x" });
  assert.deepEqual(posted, [
    { key: "k".repeat(20), id: 1, cmd: "vault_status", args: {} },
    { key: "k".repeat(20), id: 2, cmd: "vault_unlock", args: { password: "x" } },
  ]);
  ipc.__deliver([
    { id: 99, ok: true, value: "stray" },
    { id: 2, ok: false, error: "Falsches Master-Passwort." },
    { id: 1, ok: true, value: { initialized: true } },
  ]);
  assert.deepEqual(await ok, { initialized: true });
  await assert.rejects(failed, (error) => error === "Falsches Master-Passwort.");
});

test("bytes travel as base64 and the object cannot be replaced", () => {
  const { ipc, posted } = load();
  ipc.invoke("term_write", Uint8Array.from([0, 255, 10]));
  assert.equal(posted[0].bytes, "AP8K");
  assert.equal(posted[0].args, undefined);
  assert.ok(Object.isFrozen(ipc));
});

test("no bridge outside the app origin", () => {
  assert.equal(load({ origin: "https://example.org" }).ipc, undefined);
  assert.equal(load({ origin: "null" }).ipc, undefined);
});

test("the page script registers its channel sink once, with the key, and hides it from the page", () => {
  const { ipc, registered } = load();
  assert.equal(registered.length, 1);
  assert.equal(registered[0].key, "k".repeat(20));
  assert.ok(Object.isFrozen(registered[0].sink));
  assert.equal(ipc.Channel.sink, undefined);
});

test("channel messages are handed on in order, and the end waits for every message before it", () => {
  const { ipc, sink } = load();
  const channel = announce(ipc);
  assert.equal(sink.accept(channel.id), true);
  assert.equal(sink.accept(channel.id), false, "a channel takes one pipe");
  // The web process reads every message into one buffer of the channel.
  const buffer = new Uint8Array(8);
  const send = (bytes) => {
    buffer.fill(0xee).set(bytes);
    sink.message(channel.id, buffer, bytes.length);
  };
  send([1, 2, 3]);
  send([]);
  sink.end(channel.id, 3);
  assert.equal(channel.ended(), 0, "one message is still to come");
  send([42]);
  assert.deepEqual(channel.received, [[1, 2, 3], [], [42]], "each message has bytes of its own");
  assert.equal(channel.ended(), 1);
  sink.message(channel.id, Uint8Array.from([9]), 1);
  sink.end(channel.id, -1);
  assert.equal(channel.received.length, 3, "an ended channel takes nothing more");
  assert.equal(channel.ended(), 1);
});

test("a pipe that breaks off ends the channel; unknown and unannounced ids take no pipe", () => {
  const { ipc, sink } = load();
  const channel = announce(ipc);
  sink.accept(channel.id);
  sink.message(channel.id, Uint8Array.from([7]), 1);
  sink.end(channel.id, -1);
  assert.deepEqual(channel.received, [[7]]);
  assert.equal(channel.ended(), 1);
  assert.equal(sink.accept(channel.id), false, "an ended channel is forgotten");
  const unannounced = new ipc.Channel(() => {});
  assert.equal(sink.accept(unannounced.id), false);
  assert.equal(sink.accept(123456789), false);
});

test("channel ids start at random, so two page loads rarely share one", () => {
  const first = announce(load().ipc).id;
  const second = announce(load().ipc).id;
  assert.notEqual(first, second);
  for (const id of [first, second]) assert.ok(id >= 1 && id < 2 ** 32);
});
