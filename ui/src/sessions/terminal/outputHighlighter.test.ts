import { Terminal, type IDecoration } from "@xterm/xterm";
import { afterEach, describe, expect, it } from "vitest";
import { OutputHighlighter } from "./outputHighlighter";

const RED = "#ff8f8f";
const GREEN = "#6be3ae";
const LINK = "#a3b3ff";
const CYAN = "#7fdcf5";

// A real emulator (without a screen) with a highlighter, and every decoration it was given.
function highlighted() {
  const term = new Terminal({ allowProposedApi: true, cols: 60, rows: 5 });
  const made: Array<{ x: number; width: number; color: string; decoration: IDecoration }> = [];
  const register = term.registerDecoration.bind(term);
  term.registerDecoration = (options) => {
    const decoration = register(options);
    if (decoration)
      made.push({
        x: options.x ?? 0,
        width: options.width ?? 1,
        color: options.foregroundColor ?? "",
        decoration,
      });
    return decoration;
  };
  const highlighter = new OutputHighlighter(term);
  return {
    term,
    highlighter,
    // Writes, then waits for the scan that the parsed output schedules on the next frame.
    async write(text: string) {
      await new Promise<void>((done) => term.write(text, done));
      await new Promise((done) => requestAnimationFrame(done));
      await new Promise((done) => requestAnimationFrame(done));
    },
    // The decorations in force, as line, first column, width and colour.
    live: () =>
      made
        .filter((m) => !m.decoration.isDisposed)
        .map((m) => [m.decoration.marker.line, m.x, m.width, m.color])
        .sort((a, b) => Number(a[0]) - Number(b[0]) || Number(a[1]) - Number(b[1])),
  };
}

let current: ReturnType<typeof highlighted> | null = null;
afterEach(() => {
  current?.highlighter.dispose();
  current?.term.dispose();
  current = null;
});

describe("OutputHighlighter", () => {
  it.each([
    ["a line's only word of a rule", "Connection refused", [[0, 11, 7, RED]]],
    [
      "every case of a word",
      "error Error ERROR",
      [
        [0, 0, 5, RED],
        [0, 6, 5, RED],
        [0, 12, 5, RED],
      ],
    ],
    ["a word the server coloured keeps its colour", "\x1b[31merror\x1b[0m ok", [[0, 6, 2, GREEN]]],
    [
      "a word inside a link",
      "see http://127.0.0.1/error ok",
      [
        [0, 4, 22, LINK],
        [0, 27, 2, GREEN],
      ],
    ],
    ["up only in capitals", "link up, wan UP", [[0, 13, 2, GREEN]]],
    ["an address with its prefix as one match", "via 10.0.0.1/24", [[0, 4, 11, CYAN]]],
  ])("colours %s", async (_label, text, expected) => {
    current = highlighted();
    await current.write(`${text}\r\n`);
    expect(current.live()).toEqual(expected);
  });

  it("colours what a later write completes on the same line, replacing the line's marks", async () => {
    current = highlighted();
    await current.write("ok");
    expect(current.live()).toEqual([[0, 0, 2, GREEN]]);
    await current.write(" then failed\r\nnext ok\r\n");
    expect(current.live()).toEqual([
      [0, 0, 2, GREEN],
      [0, 8, 6, RED],
      [1, 5, 2, GREEN],
    ]);
  });

  it("colours the screen's rows while output streams, and what scrolled past once it pauses", async () => {
    current = highlighted();
    const { term } = current;
    await current.write("ok\r\n");
    const lines = Array.from({ length: 12 }, (_, i) => `line ${i} failed\r\n`).join("");
    await new Promise<void>((done) => term.write(lines, done));
    // The frame after the parse: the five rows on the screen (lines 9 to 13, the last one empty).
    await new Promise((done) => requestAnimationFrame(done));
    const failed = (i: number) => [i + 1, i < 10 ? 7 : 8, 6, RED];
    const ok = (line: number) => [line, 0, 2, GREEN];
    expect(current.live()).toEqual([ok(0), ...[8, 9, 10, 11].map(failed)]);
    // More output in the meantime keeps the backlog waiting.
    await new Promise<void>((done) => term.write("ok\r\n", done));
    await new Promise((done) => requestAnimationFrame(done));
    expect(current.live()).toEqual([ok(0), ...[8, 9, 10, 11].map(failed), ok(13)]);
    // The first frame without output scans what scrolled past, with no mark made twice.
    await new Promise((done) => requestAnimationFrame(done));
    expect(current.live()).toEqual([
      ok(0),
      ...Array.from({ length: 12 }, (_, i) => failed(i)),
      ok(13),
    ]);
  });

  it("leaves a full-screen program on the alternate screen alone, and what follows it not", async () => {
    current = highlighted();
    await current.write("\x1b[?1049herror ok\r\n");
    expect(current.live()).toEqual([]);
    // Leaving it restores the cursor to the first line, where the output goes on.
    await current.write("\x1b[?1049lback ok\r\n");
    expect(current.live()).toEqual([[0, 5, 2, GREEN]]);
  });

  it("removes its decorations when disposed", async () => {
    current = highlighted();
    await current.write("error\r\n");
    expect(current.live()).toEqual([[0, 0, 5, RED]]);
    current.highlighter.dispose();
    expect(current.live()).toEqual([]);
  });
});
