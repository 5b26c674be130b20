import type { FoldedText } from "./foldText";

const before = 60;
const after = 120;
const headLength = 160;

// A short piece of the plain text around the first hit of any word. The hit is found in the folded
// text and the cut is made in the original text at the hit's own position, taken from the origin
// map, so that however much folding shifted the text the hit stays inside its snippet.
export function searchSnippet(plain: FoldedText, words: readonly string[]): string {
  const { text, folded, origin } = plain;
  let hit = -1;
  for (const word of words) {
    const at = folded.indexOf(word);
    if (at >= 0 && (hit < 0 || at < hit)) hit = at;
  }
  if (hit < 0) return text.length > headLength ? `${text.slice(0, headLength)} …` : text;
  const position = origin[hit];
  const start = Math.max(0, position - before);
  const end = Math.min(text.length, position + after);
  const piece = text.slice(start, end).trim();
  return `${start > 0 ? "… " : ""}${piece}${end < text.length ? " …" : ""}`;
}
