import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { RESIZE_SETTLE_MS, SettledSize } from "./terminalResize";

type Step = [cols: number, rows: number, afterMs: number];

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("SettledSize", () => {
  const frame = 16;
  it.each<[string, Step[], Array<[number, number]>]>([
    [
      "a drag reports its last size once",
      Array.from({ length: 40 }, (_, i): Step => [80 + i, 24 + (i >> 2), frame]),
      [[119, 33]],
    ],
    [
      "two changes apart are two reports",
      [
        [100, 30, RESIZE_SETTLE_MS + 1],
        [90, 28, 0],
      ],
      [
        [100, 30],
        [90, 28],
      ],
    ],
    [
      "a drag back to the known size reports nothing",
      [
        [100, 30, frame],
        [80, 24, 0],
      ],
      [],
    ],
  ])("%s", (_, steps, reports) => {
    const sent: Array<[number, number]> = [];
    const size = new SettledSize((cols, rows) => sent.push([cols, rows]));
    size.known(80, 24);
    for (const [cols, rows, afterMs] of steps) {
      size.changed(cols, rows);
      vi.advanceTimersByTime(afterMs);
    }
    vi.advanceTimersByTime(RESIZE_SETTLE_MS);
    expect(sent).toEqual(reports);
  });

  it("reports nothing once disposed", () => {
    const report = vi.fn();
    const size = new SettledSize(report);
    size.changed(100, 30);
    size.dispose();
    vi.advanceTimersByTime(RESIZE_SETTLE_MS * 2);
    expect(report).not.toHaveBeenCalled();
  });
});
