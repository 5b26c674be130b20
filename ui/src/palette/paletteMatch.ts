import type { PaletteItem } from "./paletteItems";

// Every word of the query must occur in the item's prepared text; no fuzzy matching, no
// ranking, so matching items keep their order.
export function matchPalette<T extends Pick<PaletteItem, "searched">>(
  items: readonly T[],
  query: string,
): readonly T[] {
  if (query === "") return items;
  const parts = query
    .toLowerCase()
    .split(/\s+/)
    .filter((part) => part !== "");
  if (parts.length === 0) return items;
  const matches: T[] = [];
  for (const item of items)
    if (parts.every((part) => item.searched.includes(part))) matches.push(item);
  return matches;
}

// The list for a query: the first three groups, then help once the query has two characters.
export function searchPalette<T extends Pick<PaletteItem, "searched">>(
  items: readonly T[],
  helpItems: readonly T[],
  query: string,
): readonly T[] {
  const matches = matchPalette(items, query);
  if (query.trim().length < 2) return matches;
  const help = matchPalette(helpItems, query);
  return help.length === 0 ? matches : [...matches, ...help];
}
