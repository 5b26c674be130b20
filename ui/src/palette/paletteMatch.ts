import type { PaletteItem } from "./paletteItems";

export function searchedText(item: Pick<PaletteItem, "value" | "keywords">): string {
  return `${item.value} ${item.keywords.join(" ")}`.toLowerCase();
}

// Every word of the query must occur in the item's searched text; no fuzzy matching, no
// ranking, so matching items keep their order.
export function matchPalette<T extends Pick<PaletteItem, "value" | "keywords">>(
  items: readonly T[],
  query: string,
): T[] {
  if (query === "") return [...items];
  const parts = query.toLowerCase().split(/\s+/);
  return items.filter((item) => {
    const text = searchedText(item);
    return parts.every((part) => text.includes(part));
  });
}
