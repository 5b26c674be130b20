// What the matcher needs of an item: its prepared, lower-case text.
interface Searchable {
  searched: string;
}

// The prepared texts of a list of items joined into one text, so that a query part is found by
// scanning that text once instead of every item's text on every keystroke.
export interface PaletteIndex<T extends Searchable> {
  items: readonly T[];
  text: string;
  // Where each item's text starts in `text`.
  starts: readonly number[];
}

// A query part never holds white space, so no match can run across the line break between two
// items' texts.
export function indexPalette<T extends Searchable>(items: readonly T[]): PaletteIndex<T> {
  const starts: number[] = new Array<number>(items.length);
  let offset = 0;
  for (let i = 0; i < items.length; i++) {
    starts[i] = offset;
    offset += items[i].searched.length + 1;
  }
  return { items, text: items.map((item) => item.searched).join("\n"), starts };
}

// Every word of the query must occur in the item's prepared text; no fuzzy matching, no
// ranking, so matching items keep their order.
export function matchPalette<T extends Searchable>(
  index: PaletteIndex<T>,
  query: string,
): readonly T[] {
  const parts = query
    .toLowerCase()
    .split(/\s+/)
    .filter((part) => part !== "");
  if (parts.length === 0) return index.items;
  // The longest part is the likeliest to be rare: its hits are the candidates.
  const [first, ...rest] = [...parts].sort((a, b) => b.length - a.length);
  const { items, text, starts } = index;
  const matches: T[] = [];
  let item = 0;
  for (let at = text.indexOf(first); at !== -1;) {
    while (item + 1 < starts.length && starts[item + 1] <= at) item++;
    if (rest.every((part) => items[item].searched.includes(part))) matches.push(items[item]);
    // One hit per item is enough; go on from the next item's text.
    if (item + 1 >= starts.length) break;
    at = text.indexOf(first, starts[item + 1]);
  }
  return matches;
}

// The list for a query: the first three groups, then help once the query has two characters.
export function searchPalette<T extends Searchable>(
  index: PaletteIndex<T>,
  helpIndex: PaletteIndex<T>,
  query: string,
): readonly T[] {
  const matches = matchPalette(index, query);
  if (query.trim().length < 2) return matches;
  const help = matchPalette(helpIndex, query);
  return help.length === 0 ? matches : [...matches, ...help];
}
