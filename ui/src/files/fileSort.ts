import type { FileEntry } from "./fileEntry";

export type SortKey = "name" | "size" | "modified";

export interface SortOrder {
  key: SortKey;
  ascending: boolean;
}

export const nameCollator = new Intl.Collator("de", { numeric: true, sensitivity: "base" });

// Folders always first; the direction turns only the order within folders and within files.
export function sortEntries(entries: FileEntry[], order: SortOrder): FileEntry[] {
  const direction = order.ascending ? 1 : -1;
  const byKey = (a: FileEntry, b: FileEntry): number => {
    if (order.key === "size" && a.size !== b.size) return a.size - b.size;
    if (order.key === "modified") {
      const delta = (a.modified ?? 0) - (b.modified ?? 0);
      if (delta !== 0) return delta;
    }
    return nameCollator.compare(a.name, b.name);
  };
  return [...entries].sort((a, b) => {
    if (a.isDir !== b.isDir) return a.isDir ? -1 : 1;
    return direction * byKey(a, b);
  });
}

// Clicking the sorted column turns its direction; another column starts ascending.
export function nextSortOrder(order: SortOrder, key: SortKey): SortOrder {
  return order.key === key ? { key, ascending: !order.ascending } : { key, ascending: true };
}
