// The bridge under hostile input from the page: mistyped arguments of the shell's own commands are
// answered like the catalogue's, and messages without the key cost nothing, however deep or large.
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

const invalid = (key, cmd, detail) => `invalid args \`${key}\` for command \`${cmd}\`: ${detail}`;
const fullscreen = "plugin:window|set_fullscreen";

const cases = [
  [
    fullscreen,
    { value: "ja" },
    invalid("value", fullscreen, 'invalid type: string "ja", expected a boolean'),
  ],
  [
    fullscreen,
    { value: null },
    invalid("value", fullscreen, "invalid type: null, expected a boolean"),
  ],
  [
    fullscreen,
    { value: 1 },
    invalid("value", fullscreen, "invalid type: integer `1`, expected a boolean"),
  ],
  [
    fullscreen,
    {},
    invalid("value", fullscreen, `command ${fullscreen} missing required key value`),
  ],
  [
    "plugin:opener|open_url",
    { url: 5 },
    invalid("url", "plugin:opener|open_url", "invalid type: integer `5`, expected a string"),
  ],
  [
    "plugin:opener|open_path",
    { path: null },
    invalid("path", "plugin:opener|open_path", "invalid type: null, expected a string"),
  ],
  [
    "plugin:opener|reveal_item_in_dir",
    { path: ["/tmp"] },
    invalid(
      "path",
      "plugin:opener|reveal_item_in_dir",
      "invalid type: sequence, expected a string",
    ),
  ],
  // Paths go through the one path reader: a NUL would cut the path short and open or show another
  // file; a path past the system's bound is refused before anything is done with it.
  ...["plugin:opener|open_path", "plugin:opener|reveal_item_in_dir"].flatMap((cmd) => [
    [
      cmd,
      { path: "/tmp\u0000/etc/passwd" },
      "Der Pfad enthält ein Nullzeichen und wird nicht verwendet.",
    ],
    [
      cmd,
      { path: "/tmp/" + "x/".repeat(2046) },
      "Der Pfad ist länger als 4.095 Bytes und wird nicht verwendet.",
    ],
    [cmd, {}, invalid("path", cmd, `command ${cmd} missing required key path`)],
  ]),
  [
    "plugin:opener|open_url",
    { url: "https://example.invalid/", with: "firefox" },
    "Ein bestimmtes Programm zum Öffnen wird nicht unterstützt.",
  ],
  [
    "plugin:event|emit",
    { event: { name: "x" } },
    invalid("event", "plugin:event|emit", "invalid type: map, expected a string"),
  ],
  ["plugin:window|no_such_thing", {}, "Command plugin:window|no_such_thing not found"],
];

test("mistyped arguments of the shell's commands are answered with the invalid-args text", async () => {
  for (const [cmd, args, reason] of cases) {
    const reply = await inPage(program.browser, (ipc, c, a) => ipc.invoke(c, a), cmd, args);
    assert.deepEqual(reply, { fulfilled: false, reason }, `${cmd} ${JSON.stringify(args)}`);
  }
  // The program is still there and the window unchanged.
  const state = await inPage(program.browser, (ipc) => ipc.window.isFullscreen());
  assert.deepEqual(state, { fulfilled: true, value: false });
});

test("deep and large messages without the key are dropped at once and cost no memory", async () => {
  const before = program.programPeakMemoryKiB();
  const reply = await inPage(program.browser, async (ipc) => {
    const post = (text) => window.webkit.messageHandlers.ipc.postMessage(text);
    // Once each of these cost gigabytes: every nested value built the whole path above it.
    post("[".repeat(100_000));
    post(`{"id":1,"cmd":"vault_status","args":${"[".repeat(16_000)}`);
    // Replies come in order, so this one arrives after the dropped messages were dealt with.
    return ipc.invoke("vault_status", {});
  });
  assert.deepEqual(reply, {
    fulfilled: true,
    value: { initialized: false, unlocked: false, remembered: false },
  });
  const grownMiB = (program.programPeakMemoryKiB() - before) / 1024;
  assert.ok(grownMiB < 256, `the program's peak memory grew by ${grownMiB.toFixed(0)} MiB`);
});

test("messages over the nesting or size bound are dropped even with the key", async () => {
  const reply = await inPage(program.browser, async (ipc) => {
    let deep = [];
    for (let i = 0; i < 100; i++) deep = [deep];
    const answered = [];
    const note = (what) => () => answered.push(what);
    ipc.invoke("vault_status", { deep }).then(note("deep"), note("deep"));
    ipc.invoke("vault_status", { text: "x".repeat(17 << 20) }).then(note("large"), note("large"));
    await ipc.invoke("vault_status", {});
    return answered;
  });
  assert.deepEqual(reply, { fulfilled: true, value: [] });
});
