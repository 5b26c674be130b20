import { ArrowLeft, ArrowRight } from "lucide-react";
import { helpSectionLabel } from "./helpSections";
import type { HelpTopic } from "./helpTopic";
import { helpTopicById, helpTopics } from "./helpTopics";
import { HelpMarkdown } from "./HelpMarkdown";
import { HighlightedText } from "./HighlightedText";

export interface HelpArticleProps {
  topic: HelpTopic;
  highlight: RegExp | null;
  onOpen: (topic: string) => void;
}

const pageButton =
  "flex min-w-0 max-w-[48%] items-center gap-2 rounded-lg px-3 py-2 text-[12.5px] text-fg-muted shadow-[inset_0_0_0_1px_var(--color-line)] hover:bg-hover hover:text-fg";

// One topic's page, with its related topics and the neighbours in its section.
export function HelpArticle({ topic, highlight, onOpen }: HelpArticleProps) {
  const related = topic.related.flatMap((id) => helpTopicById.get(id) ?? []);
  const section = helpTopics.filter((t) => t.section === topic.section);
  const at = section.indexOf(topic);
  const previous = section[at - 1];
  const next = section[at + 1];
  return (
    <article
      aria-labelledby="help-article-title"
      className="mx-auto flex max-w-[720px] flex-col gap-4"
    >
      <header className="flex flex-col gap-1.5">
        <div className="text-[11px] font-semibold uppercase tracking-wider text-accent">
          {helpSectionLabel[topic.section]}
        </div>
        <h2 id="help-article-title" className="text-[20px] font-semibold leading-tight text-fg">
          <HighlightedText text={topic.title} pattern={highlight} />
        </h2>
        <p className="text-[13.5px] text-fg-muted">
          <HighlightedText text={topic.summary} pattern={highlight} />
        </p>
      </header>
      <HelpMarkdown body={topic.body} highlight={highlight} onLink={onOpen} />
      {related.length > 0 && (
        <div className="flex flex-wrap items-center gap-1.5 border-t border-line pt-3">
          <span className="mr-1 text-[12px] font-medium text-fg-subtle">Siehe auch</span>
          {related.map((t) => (
            <button
              key={t.id}
              type="button"
              onClick={() => onOpen(t.id)}
              className="rounded-md bg-elevated px-2 py-1 text-[12px] text-fg-muted hover:bg-hover hover:text-fg"
            >
              {t.title}
            </button>
          ))}
        </div>
      )}
      <nav aria-label="Blättern" className="flex justify-between gap-3 pb-2">
        {previous ? (
          <button type="button" onClick={() => onOpen(previous.id)} className={pageButton}>
            <ArrowLeft aria-hidden="true" className="size-3.5 shrink-0" />
            <span className="truncate">{previous.title}</span>
          </button>
        ) : (
          <span />
        )}
        {next && (
          <button type="button" onClick={() => onOpen(next.id)} className={`${pageButton} ml-auto`}>
            <span className="truncate">{next.title}</span>
            <ArrowRight aria-hidden="true" className="size-3.5 shrink-0" />
          </button>
        )}
      </nav>
    </article>
  );
}
