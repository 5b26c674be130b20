import { describe, expect, it } from "vitest";
import { revealTab } from "./tabScroll";

describe("revealTab", () => {
  // A strip 500 px wide; tabs 120 px wide.
  it.each<[string, number, number, number]>([
    ["a tab in view stays where it is", 100, 240, 100],
    ["the last of eight tabs beyond the right edge", 0, 840, 460],
    ["a tab left of the view", 600, 120, 120],
    ["the first tab after scrolling to the end", 460, 0, 0],
    ["a tab cut at the right edge", 0, 420, 40],
    ["a tab cut at the left edge", 130, 120, 120],
  ])("%s", (_, scrollLeft, tabLeft, expected) => {
    expect(revealTab(scrollLeft, 500, tabLeft, 120)).toBe(expected);
  });

  it("shows the start of a tab wider than the strip", () => {
    expect(revealTab(0, 100, 240, 120)).toBe(240);
  });
});
