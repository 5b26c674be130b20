// Text folding for the help's search: case, umlauts and accents never decide a match.

const germanLetters: Record<string, string> = { ß: "ss", ä: "a", ö: "o", ü: "u" };
const combiningMark = /[\u0300-\u036f]/g;

export function foldText(s: string): string {
  return s
    .toLowerCase()
    .replace(/[ßäöü]/g, (c) => germanLetters[c])
    .normalize("NFD")
    .replace(combiningMark, "");
}

// Umlauts written out ("ue") fold like the umlaut itself, so "aendern", "ändern" and "andern" meet.
export function foldSearchText(s: string): string {
  return foldText(s).replaceAll("ae", "a").replaceAll("oe", "o").replaceAll("ue", "u");
}

// The search form of a text together with, for every folded character, the index of the character
// it came from. Folding changes lengths ("ß" to "ss", "ue" to "u"), so a position found in the
// folded text says nothing about the original without this map.
export interface FoldedText {
  text: string;
  folded: string;
  origin: Int32Array;
}

function foldCharacters(text: string): { chars: string[]; origin: number[] } {
  const chars: string[] = [];
  const origin: number[] = [];
  for (let at = 0; at < text.length;) {
    const codePoint = text.codePointAt(at) ?? 0;
    const width = codePoint > 0xffff ? 2 : 1;
    const folded = foldText(text.slice(at, at + width));
    for (let unit = 0; unit < folded.length; unit++) {
      chars.push(folded[unit]);
      origin.push(at);
    }
    at += width;
  }
  return { chars, origin };
}

// One left-to-right pass of replaceAll(pair, single) over the characters and their origins.
function contractPairs(chars: string[], origin: number[], pair: string): void {
  let to = 0;
  for (let from = 0; from < chars.length; from++, to++) {
    chars[to] = chars[from];
    origin[to] = origin[from];
    if (chars[from] === pair[0] && chars[from + 1] === pair[1]) from++;
  }
  chars.length = to;
  origin.length = to;
}

export function foldForSearch(text: string): FoldedText {
  const { chars, origin } = foldCharacters(text);
  for (const pair of ["ae", "oe", "ue"]) contractPairs(chars, origin, pair);
  return { text, folded: chars.join(""), origin: Int32Array.from(origin) };
}
