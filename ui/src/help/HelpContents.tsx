import { ChevronRight } from "lucide-react";
import { useState } from "react";
import { cx } from "../components/ui/cx";
import { HelpSection } from "./helpSections";
import type { HelpSectionKey, HelpTopic } from "./helpTopic";

export interface HelpContentsProps {
  topics: readonly HelpTopic[];
  current: HelpTopic;
  onOpen: (topic: string) => void;
}

// The table of contents: one group per section, open at first when it holds the current topic.
export function HelpContents({ topics, current, onOpen }: HelpContentsProps) {
  const [open, setOpen] = useState<ReadonlySet<HelpSectionKey>>(
    () => new Set(["start", current.section]),
  );
  const toggle = (key: HelpSectionKey) =>
    setOpen((keys) => {
      const next = new Set(keys);
      if (!next.delete(key)) next.add(key);
      return next;
    });
  return (
    <nav aria-label="Inhalt" className="flex flex-col gap-1">
      {HelpSection.map(({ key, label }) => {
        const items = topics.filter((topic) => topic.section === key);
        const expanded = open.has(key);
        return (
          <section key={key}>
            <button
              type="button"
              aria-expanded={expanded}
              onClick={() => toggle(key)}
              className="flex h-7 w-full items-center gap-1.5 rounded-md px-1.5 text-left text-[12.5px] font-semibold text-fg hover:bg-hover"
            >
              <ChevronRight
                aria-hidden="true"
                className={cx(
                  "size-3.5 text-fg-subtle transition-transform",
                  expanded && "rotate-90",
                )}
              />
              <span className="flex-1 truncate">{label}</span>
              <span className="text-[11px] font-normal text-fg-subtle">{items.length}</span>
            </button>
            {expanded && (
              <ul className="mb-1 ml-[18px] flex flex-col border-l border-line pl-1.5">
                {items.map((topic) => (
                  <li key={topic.id}>
                    <button
                      type="button"
                      aria-current={topic.id === current.id ? "page" : undefined}
                      onClick={() => onOpen(topic.id)}
                      className={cx(
                        "w-full rounded-md px-2 py-1 text-left text-[12.5px] leading-snug",
                        topic.id === current.id
                          ? "bg-accent-soft text-accent"
                          : "text-fg-muted hover:bg-hover hover:text-fg",
                      )}
                    >
                      {topic.title}
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </section>
        );
      })}
    </nav>
  );
}
