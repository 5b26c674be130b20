import { useMemo } from "react";
import type { HelpTopic } from "./helpTopic";
import { keywordIndex } from "./keywordIndex";

export interface HelpKeywordIndexProps {
  topics: readonly HelpTopic[];
  onOpen: (topic: string) => void;
}

const entryButton =
  "w-full rounded-md px-2 py-1 text-left text-[12.5px] leading-snug text-fg-muted hover:bg-hover hover:text-fg";

// The keyword index, built afresh each time it is shown.
export function HelpKeywordIndex({ topics, onOpen }: HelpKeywordIndexProps) {
  const groups = useMemo(() => keywordIndex(topics), [topics]);
  return (
    <nav aria-label="Stichwörter" className="flex flex-col gap-2">
      {groups.map(({ letter, entries }) => (
        <section key={letter} aria-label={letter}>
          <h3 className="px-2 pb-0.5 text-[11px] font-semibold uppercase tracking-wider text-accent">
            {letter}
          </h3>
          <ul className="flex flex-col">
            {entries.map(({ word, topics }) => (
              <li key={word}>
                {topics.length === 1 ? (
                  <button
                    type="button"
                    onClick={() => onOpen(topics[0].id)}
                    className={entryButton}
                  >
                    {word}
                  </button>
                ) : (
                  <>
                    <div className="px-2 pt-1 text-[12.5px] text-fg">{word}</div>
                    {topics.map((topic) => (
                      <button
                        key={topic.id}
                        type="button"
                        onClick={() => onOpen(topic.id)}
                        className={`${entryButton} pl-4`}
                      >
                        → {topic.title}
                      </button>
                    ))}
                  </>
                )}
              </li>
            ))}
          </ul>
        </section>
      ))}
    </nav>
  );
}
