import { cx } from "../components/ui/cx";
import { helpSectionLabel } from "./helpSections";
import type { HelpSearchHit } from "./helpSearchIndex";
import { HighlightedText } from "./HighlightedText";

export interface HelpSearchResultsProps {
  query: string;
  hits: readonly HelpSearchHit[];
  highlight: RegExp | null;
  current: string;
  onOpen: (topic: string) => void;
}

export function HelpSearchResults({
  query,
  hits,
  highlight,
  current,
  onOpen,
}: HelpSearchResultsProps) {
  if (hits.length === 0)
    return (
      <p className="px-2 py-3 text-[12.5px] text-fg-muted">
        Nichts gefunden zu „{query.trim()}“.
        <br />
        Andere Wörter probieren oder im Stichwortverzeichnis nachsehen.
      </p>
    );
  return (
    <div className="flex flex-col gap-0.5">
      <p className="px-2 pb-1 text-[11.5px] text-fg-subtle">{hits.length} Treffer</p>
      <ul aria-label="Suchergebnisse" className="flex flex-col gap-0.5">
        {hits.map(({ topic, snippet }) => (
          <li key={topic.id}>
            <button
              type="button"
              aria-current={topic.id === current ? "page" : undefined}
              onClick={() => onOpen(topic.id)}
              className={cx(
                "flex w-full flex-col gap-0.5 rounded-md px-2 py-1.5 text-left",
                topic.id === current ? "bg-accent-soft" : "hover:bg-hover",
              )}
            >
              <span className="text-[12.5px] font-medium leading-snug text-fg">{topic.title}</span>
              <span className="text-[10.5px] uppercase tracking-wider text-fg-subtle">
                {helpSectionLabel[topic.section]}
              </span>
              <span className="line-clamp-2 text-[12px] leading-snug text-fg-muted">
                <HighlightedText text={snippet} pattern={highlight} />
              </span>
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}
