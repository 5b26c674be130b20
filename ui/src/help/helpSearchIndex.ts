import { foldForSearch, foldSearchText, type FoldedText } from "./foldText";
import type { HelpTopic } from "./helpTopic";
import { plainHelpText } from "./plainHelpText";
import { searchSnippet } from "./searchSnippet";
import { searchWords } from "./searchWords";

export interface HelpSearchHit {
  topic: HelpTopic;
  score: number;
  snippet: string;
}

// One topic's texts, folded once when the index is built, so that a keystroke folds nothing but
// the query.
interface Entry {
  topic: HelpTopic;
  title: string;
  keywords: string;
  summary: string;
  body: FoldedText;
}

const collator = new Intl.Collator("de");

// Body hits score 1 + count up to 6 points, so counting stops at five.
const countedBodyHits = 5;

// Occurrences of word in text, counted without overlap up to the most that still score.
function occurrences(text: string, word: string): number {
  let count = 0;
  for (let at = text.indexOf(word); at >= 0 && count < countedBodyHits; count++)
    at = text.indexOf(word, at + word.length);
  return count;
}

function titlePoints(title: string, word: string): number {
  if (title.startsWith(word) || title.includes(` ${word}`)) return 14;
  return title.includes(word) ? 10 : 0;
}

function wordPoints(entry: Entry, word: string): number {
  const inBody = occurrences(entry.body.folded, word);
  return (
    titlePoints(entry.title, word) +
    (entry.keywords.includes(word) ? 7 : 0) +
    (entry.summary.includes(word) ? 4 : 0) +
    (inBody > 0 ? Math.min(6, 1 + inBody) : 0)
  );
}

// A topic's score, or null when one of the words occurs nowhere in it.
function score(entry: Entry, words: readonly string[]): number | null {
  let sum = 0;
  for (const word of words) {
    const points = wordPoints(entry, word);
    if (points === 0) return null;
    sum += points;
  }
  const section = entry.topic.section;
  return section === "wie" || section === "faq" ? sum + 1 : sum;
}

export class HelpSearchIndex {
  private readonly entries: Entry[];

  constructor(topics: readonly HelpTopic[]) {
    this.entries = topics.map((topic) => ({
      topic,
      title: foldSearchText(topic.title),
      keywords: foldSearchText(topic.keywords.join(" ")),
      summary: foldSearchText(topic.summary),
      body: foldForSearch(plainHelpText(topic.body)),
    }));
  }

  search(query: string, limit = 40): HelpSearchHit[] {
    const words = searchWords(query);
    if (words.length === 0) return [];
    const scored: { entry: Entry; score: number }[] = [];
    for (const entry of this.entries) {
      const points = score(entry, words);
      if (points !== null) scored.push({ entry, score: points });
    }
    scored.sort(
      (a, b) => b.score - a.score || collator.compare(a.entry.topic.title, b.entry.topic.title),
    );
    return scored.slice(0, limit).map(({ entry, score }) => ({
      topic: entry.topic,
      score,
      snippet: searchSnippet(entry.body, words),
    }));
  }
}
