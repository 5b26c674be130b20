import { Terminal } from "@xterm/xterm";
import { afterEach, describe, expect, it } from "vitest";

// The default renderer's row factory, as far as these tests look into it.
interface RowFactory {
  createRow: (...args: unknown[]) => HTMLSpanElement[];
}
interface Core {
  _renderService: { _renderer: { value: { _rowFactory: RowFactory } } };
}

// What the emulator asks of a browser and jsdom lacks: media queries for the device pixel ratio, a
// canvas for measuring (the emulator measures through the DOM without one).
window.matchMedia ??= (query: string) =>
  ({
    matches: false,
    media: query,
    addListener() {},
    removeListener() {},
    addEventListener() {},
    removeEventListener() {},
  }) as unknown as MediaQueryList;
HTMLCanvasElement.prototype.getContext = (() => null) as HTMLCanvasElement["getContext"];

const ROWS = 5;
let term: Terminal | null = null;
let host: HTMLElement | null = null;

afterEach(() => {
  term?.dispose();
  host?.remove();
  term = null;
  host = null;
});

// An opened emulator with the default renderer, and how many rows it has drawn since last asked.
function drawnEmulator(): { term: Terminal; drawn: () => number } {
  host = document.createElement("div");
  document.body.append(host);
  term = new Terminal({ cols: 40, rows: ROWS, scrollback: 50, allowProposedApi: true });
  term.open(host);
  const factory = (term as unknown as { _core: Core })._core._renderService._renderer.value
    ._rowFactory;
  const createRow = factory.createRow.bind(factory);
  let rows = 0;
  factory.createRow = (...args) => {
    rows++;
    return createRow(...args);
  };
  return {
    term,
    drawn: () => {
      const count = rows;
      rows = 0;
      return count;
    },
  };
}

const written = (target: Terminal, text: string) =>
  new Promise<void>((resolve) => target.write(text, resolve));

// Waits until neither the renderer nor the selection has a frame left to draw.
async function settled(): Promise<void> {
  for (let frame = 0; frame < 4; frame++)
    await new Promise((resolve) => requestAnimationFrame(resolve));
}

function lines(count: number, from = 0): string {
  let text = "";
  for (let i = from; i < from + count; i++) text += `line ${i}\r\n`;
  return text;
}

describe("rows the default renderer draws", () => {
  it("once a scroll with nothing selected: the selection has nothing to draw again", async () => {
    const { term, drawn } = drawnEmulator();
    await written(term, lines(20));
    await settled();
    drawn();
    await written(term, lines(20, 20));
    await settled();
    expect(drawn()).toBe(ROWS);
  });

  it("again when a selection comes, moves with a scroll and goes", async () => {
    const { term, drawn } = drawnEmulator();
    await written(term, lines(20));
    await settled();
    drawn();
    const cases: Array<[string, () => Promise<void> | void]> = [
      ["selected", () => term.select(0, term.buffer.active.baseY + 1, 6)],
      ["scrolled", () => written(term, lines(3, 20))],
      ["cleared", () => term.clearSelection()],
    ];
    for (const [what, step] of cases) {
      await step();
      await settled();
      expect(drawn(), what).toBeGreaterThanOrEqual(ROWS);
    }
    expect(term.getSelection()).toBe("");
  });
});
