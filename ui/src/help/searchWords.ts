import { foldSearchText } from "./foldText";

const separators = /[\s,;]+/;

// The words of a query as the page writes them: split at blanks, commas and semicolons, at least
// two characters each.
export function queryWords(query: string): string[] {
  return query.split(separators).filter((word) => word.length >= 2);
}

// The words a search looks for, folded like the indexed texts.
export function searchWords(query: string): string[] {
  return queryWords(foldSearchText(query));
}
