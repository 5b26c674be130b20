import type { PaletteGroup, PaletteItem } from "./paletteItems";

export const headingHeight = 28;
export const itemHeight = 36;
// The list's top and bottom padding.
export const listPadding = 6;
export const listMaxHeight = 380;

export type PaletteRow =
  | { kind: "heading"; group: PaletteGroup; top: number }
  | { kind: "item"; index: number; top: number };

export interface PaletteLayout {
  rows: PaletteRow[];
  // Offset of each matching item, by its index.
  itemTop: number[];
  height: number;
}

// The matches with a heading before the first item of each group, and their offsets, so that
// only the rows in view are mounted however many items match.
export function layoutPalette(items: readonly Pick<PaletteItem, "group">[]): PaletteLayout {
  const rows: PaletteRow[] = [];
  const itemTop: number[] = new Array<number>(items.length);
  let top = listPadding;
  let group: PaletteGroup | null = null;
  for (let index = 0; index < items.length; index++) {
    if (items[index].group !== group) {
      group = items[index].group;
      rows.push({ kind: "heading", group, top });
      top += headingHeight;
    }
    rows.push({ kind: "item", index, top });
    itemTop[index] = top;
    top += itemHeight;
  }
  return { rows, itemTop, height: items.length === 0 ? 0 : top + listPadding };
}

// The rows that reach into the band from `from` to `to`, by binary search over their offsets.
export function rowsInView(rows: readonly PaletteRow[], from: number, to: number): PaletteRow[] {
  let lo = 0;
  let hi = rows.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (rows[mid].top < from) lo = mid + 1;
    else hi = mid;
  }
  const start = Math.max(0, lo - 1);
  let end = start;
  while (end < rows.length && rows[end].top < to) end++;
  return rows.slice(start, end);
}

export type PaletteMove = "down" | "up" | "nextGroup" | "previousGroup" | "first" | "last";

export function paletteMoveFor(
  event: Pick<KeyboardEvent, "key" | "altKey" | "ctrlKey" | "metaKey">,
): PaletteMove | null {
  switch (event.key) {
    case "ArrowDown":
      return event.metaKey ? "last" : event.altKey ? "nextGroup" : "down";
    case "ArrowUp":
      return event.metaKey ? "first" : event.altKey ? "previousGroup" : "up";
    case "Home":
      return "first";
    case "End":
      return "last";
  }
  if (!event.ctrlKey || event.altKey || event.metaKey) return null;
  const key = event.key.toLowerCase();
  if (key === "n" || key === "j") return "down";
  if (key === "p" || key === "k") return "up";
  return null;
}

function groupStart(items: readonly Pick<PaletteItem, "group">[], index: number): number {
  let start = index;
  while (start > 0 && items[start - 1].group === items[index].group) start--;
  return start;
}

// The index a move highlights; every move wraps around, by item or by group.
export function movedIndex(
  items: readonly Pick<PaletteItem, "group">[],
  index: number,
  move: PaletteMove,
): number {
  const count = items.length;
  if (count === 0) return 0;
  switch (move) {
    case "down":
      return (index + 1) % count;
    case "up":
      return (index - 1 + count) % count;
    case "first":
      return 0;
    case "last":
      return count - 1;
    case "nextGroup": {
      let next = index + 1;
      while (next < count && items[next].group === items[index].group) next++;
      return next < count ? next : 0;
    }
    case "previousGroup": {
      const start = groupStart(items, index);
      return groupStart(items, start === 0 ? count - 1 : start - 1);
    }
  }
}
