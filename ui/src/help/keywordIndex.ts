import { foldText } from "./foldText";
import type { HelpTopic } from "./helpTopic";

export interface KeywordEntry {
  word: string;
  topics: HelpTopic[];
}

export interface KeywordGroup {
  letter: string;
  entries: KeywordEntry[];
}

const collator = new Intl.Collator("de", { sensitivity: "base" });

// Every title and keyword, merged by its folded form (the spelling seen first stays), sorted
// ignoring case and accents and grouped by the first letter of its folded form.
export function keywordIndex(topics: readonly HelpTopic[]): KeywordGroup[] {
  const byForm = new Map<string, KeywordEntry>();
  for (const topic of topics)
    for (const word of [topic.title, ...topic.keywords]) {
      const form = foldText(word);
      const entry = byForm.get(form);
      if (!entry) byForm.set(form, { word, topics: [topic] });
      else if (!entry.topics.includes(topic)) entry.topics.push(topic);
    }
  const entries = [...byForm.entries()].sort(([, a], [, b]) => collator.compare(a.word, b.word));
  const groups = new Map<string, KeywordEntry[]>();
  for (const [form, entry] of entries) {
    const first = form.charAt(0).toUpperCase();
    const letter = first >= "A" && first <= "Z" ? first : "#";
    const group = groups.get(letter);
    if (group) group.push(entry);
    else groups.set(letter, [entry]);
  }
  return [...groups].map(([letter, entries]) => ({ letter, entries }));
}
