import { Terminal } from "@xterm/xterm";
import { describe, expect, it } from "vitest";

// The emulator's buffer line, as far as these tests look into it.
interface CoreLine {
  _combined: object;
  _extendedAttrs: object;
}
interface CoreLines {
  length: number;
  get(index: number): CoreLine;
}

const COLS = 30;

function emulator(): { term: Terminal; lines: () => CoreLines } {
  const term = new Terminal({ cols: COLS, rows: 4, scrollback: 6, allowProposedApi: true });
  const core = (term as unknown as { _core: { buffer: { lines: CoreLines } } })._core;
  return { term, lines: () => core.buffer.lines };
}

const written = (term: Terminal, text: string) =>
  new Promise<void>((resolve) => term.write(text, resolve));

function plain(count: number, from = 0): string {
  let text = "";
  for (let i = from; i < from + count; i++) text += `plain ${i}\r\n`;
  return text;
}

// Each line's text and, cell by cell, whether it is underlined.
function shown(term: Terminal): string[] {
  const buffer = term.buffer.active;
  const rows: string[] = [];
  for (let y = 0; y < buffer.length; y++) {
    const line = buffer.getLine(y)!;
    let underline = "";
    for (let x = 0; x < COLS; x++) underline += line.getCell(x)!.isUnderline() ? "_" : " ";
    rows.push(`${line.translateToString(true)}|${underline.trimEnd()}`);
  }
  return rows;
}

describe("lines recycled at the top of a full scrollback", () => {
  it("keep their maps while they are empty: no new objects for each line scrolled off", async () => {
    const { term, lines } = emulator();
    await written(term, plain(40));
    const before = [];
    for (let i = 0; i < lines().length; i++) before.push(lines().get(i));
    const maps = before.map((line) => [line._combined, line._extendedAttrs]);
    await written(term, plain(40, 40));
    // The ring turned over: the same line objects, each recycled at least once, its maps kept.
    const after = new Set(Array.from({ length: lines().length }, (_, i) => lines().get(i)));
    expect(before.every((line) => after.has(line))).toBe(true);
    for (const [index, line] of before.entries()) {
      expect(line._combined).toBe(maps[index][0]);
      expect(line._extendedAttrs).toBe(maps[index][1]);
    }
    term.dispose();
  });

  it("show neither the combined characters nor the extended attributes they held before", async () => {
    const { term } = emulator();
    const marked = (i: number) =>
      i % 2
        ? `e\u0301 ${i} \x1b[4:3;58:2::255:0:0mcurly\x1b[0m\r\n`
        : `\x1b]8;;http://localhost/${i}\x07link ${i}\x1b]8;;\x07 a\u0308\u0323\r\n`;
    let text = "";
    for (let i = 0; i < 20; i++) text += marked(i);
    await written(term, text);
    expect(shown(term)).toContain(`e\u0301 19 curly|     _____`);
    // Plain lines over the same line objects, then marked ones again.
    await written(term, plain(20));
    expect(shown(term)).toEqual([...Array.from({ length: 9 }, (_, i) => `plain ${i + 11}|`), "|"]);
    text = "";
    for (let i = 0; i < 20; i++) text += marked(i);
    await written(term, text);
    const rows = shown(term);
    expect(rows).toContain(`e\u0301 17 curly|     _____`);
    expect(rows).toContain(`link 18 a\u0308\u0323|_______`);
    term.dispose();
  });
});
