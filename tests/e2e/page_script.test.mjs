// The page script of the bridge on its own, in a bare script context: the message format, reply
// delivery, and the byte channel's framing across arbitrary chunk boundaries. No program needed.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import vm from "node:vm";

const source = readFileSync(
  new URL("../../app/src/shell/page/ipc_bridge.js", import.meta.url),
  "utf8",
).replace("__VANTOREL_IPC_KEY__", "k".repeat(20));

function load({ origin = "app://localhost", chunks = [] } = {}) {
  const posted = [];
  const fetched = [];
  const context = {
    location: { origin },
    webkit: { messageHandlers: { ipc: { postMessage: (text) => posted.push(JSON.parse(text)) } } },
    fetch: async (url) => {
      fetched.push(url);
      const body = new ReadableStream({
        start(controller) {
          for (const chunk of chunks) controller.enqueue(Uint8Array.from(chunk));
          controller.close();
        },
      });
      return new Response(body);
    },
    addEventListener: () => {},
    btoa,
    console,
    URL,
    DataView,
    Uint8Array,
  };
  context.window = context;
  context.top = context;
  vm.createContext(context);
  vm.runInContext(source, context);
  return { ipc: context.__VANTOREL_IPC__, posted, fetched };
}

const le32 = (n) => [n & 255, (n >> 8) & 255, (n >> 16) & 255, (n >>> 24) & 255];
const frame = (bytes) => [...le32(bytes.length), ...bytes];
const endMark = (count) => [...le32(0xffffffff), ...le32(count)];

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

test("channel messages arrive whole and in order however the stream is cut, then the end", async () => {
  const stream = [
    ...frame([1, 2, 3]),
    ...frame([]),
    ...frame(Array.from({ length: 70000 }, (_, i) => i & 255)),
    ...frame([42]),
    ...endMark(4),
  ];
  for (const cut of [1, 3, 5, 4096, stream.length]) {
    const chunks = [];
    for (let at = 0; at < stream.length; at += cut) chunks.push(stream.slice(at, at + cut));
    const { ipc, fetched } = load({ chunks });
    const received = [];
    const ended = new Promise((resolve) => {
      const channel = new ipc.Channel((message) => received.push(Array.from(message)));
      channel.onend = () => resolve(received.length);
      assert.equal(JSON.stringify({ onData: channel }), '{"onData":"__CHANNEL__:1"}');
    });
    assert.equal(await ended, 4, `cut ${cut}`);
    assert.deepEqual(fetched, ["app://localhost/__channel/1"]);
    assert.deepEqual(received[0], [1, 2, 3]);
    assert.deepEqual(received[1], []);
    assert.equal(received[2].length, 70000);
    assert.equal(received[2][69999], 69999 & 255);
    assert.deepEqual(received[3], [42]);
  }
});

test("a stream that breaks off ends the channel too", async () => {
  const { ipc } = load({ chunks: [[...frame([7]), 9, 0]] });
  const received = [];
  await new Promise((resolve) => {
    const channel = new ipc.Channel((message) => received.push(Array.from(message)));
    channel.onend = resolve;
    channel.toJSON();
  });
  assert.deepEqual(received, [[7]]);
});
