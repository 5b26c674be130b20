import { queryWords } from "./searchWords";

// Both spellings of an umlaut or of "ß", so that a query written either way marks the text as
// it is written.
const spellings: Record<string, string> = {
  ae: "(?:ae|ä)",
  ä: "(?:ae|ä)",
  oe: "(?:oe|ö)",
  ö: "(?:oe|ö)",
  ue: "(?:ue|ü)",
  ü: "(?:ue|ü)",
  ss: "(?:ss|ß)",
  ß: "(?:ss|ß)",
};
const spelled = /ae|ä|oe|ö|ue|ü|ss|ß/gi;

const escaped = (text: string) => text.replace(/[.*+?^${}()|[\]\\/-]/g, "\\$&");

function wordPattern(word: string): string {
  let out = "";
  let at = 0;
  for (const match of word.matchAll(spelled)) {
    out += escaped(word.slice(at, match.index)) + spellings[match[0].toLowerCase()];
    at = match.index + match[0].length;
  }
  return out + escaped(word.slice(at));
}

// The marks of a query in a text: its words as typed, as alternatives of one case-insensitive
// pattern; null when the query has no word.
export function highlightPattern(query: string): RegExp | null {
  const words = queryWords(query);
  if (words.length === 0) return null;
  return new RegExp(words.map(wordPattern).join("|"), "gi");
}
