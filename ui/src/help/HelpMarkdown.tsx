import { Info, TriangleAlert } from "lucide-react";
import { Fragment, useMemo } from "react";
import { Kbd } from "../components/ui/kbd";
import { parseHelpMarkdown, type HelpInline } from "./helpMarkdown";
import { HighlightedText } from "./HighlightedText";

export interface HelpMarkdownProps {
  body: string;
  // Marks the query's words in text, links, bold text and headings; code and key caps stay plain.
  highlight: RegExp | null;
  onLink: (topic: string) => void;
}

interface InlineProps {
  content: HelpInline[];
  highlight: RegExp | null;
  onLink: (topic: string) => void;
}

function Inline({ content, highlight, onLink }: InlineProps) {
  return content.map((part, n) => {
    switch (part.type) {
      case "text":
        return <HighlightedText key={n} text={part.text} pattern={highlight} />;
      case "bold":
        return (
          <strong key={n} className="font-semibold text-fg">
            <HighlightedText text={part.text} pattern={highlight} />
          </strong>
        );
      case "code":
        return (
          <code key={n} className="rounded bg-elevated px-1 py-px font-mono text-[12px] text-fg">
            {part.text}
          </code>
        );
      case "keys":
        return (
          <span key={n} className="inline-flex items-center gap-0.5 align-baseline">
            {part.keys.map((key, k) => (
              <Fragment key={k}>
                {k > 0 && <span className="text-fg-subtle">+</span>}
                <Kbd className="text-fg-muted">{key}</Kbd>
              </Fragment>
            ))}
          </span>
        );
      case "link":
        return (
          <button
            key={n}
            type="button"
            onClick={() => onLink(part.topic)}
            className="text-accent underline-offset-2 hover:underline"
          >
            <HighlightedText text={part.text} pattern={highlight} />
          </button>
        );
    }
  });
}

// A topic body drawn from its markup.
export function HelpMarkdown({ body, highlight, onLink }: HelpMarkdownProps) {
  const blocks = useMemo(() => parseHelpMarkdown(body), [body]);
  const inline = (content: HelpInline[]) => (
    <Inline content={content} highlight={highlight} onLink={onLink} />
  );
  return (
    <div className="flex flex-col gap-3 text-[13px] leading-relaxed text-fg-muted">
      {blocks.map((block, n) => {
        switch (block.type) {
          case "heading":
            return (
              <h3 key={n} className="mt-3 text-[14px] font-semibold text-fg">
                {inline(block.content)}
              </h3>
            );
          case "paragraph":
            return <p key={n}>{inline(block.content)}</p>;
          case "list":
            return (
              <ul key={n} className="flex flex-col gap-1.5">
                {block.items.map((item, i) => (
                  <li key={i} className="flex gap-2.5">
                    <span className="mt-[0.6em] size-1.5 shrink-0 rounded-full bg-accent" />
                    <span>{inline(item)}</span>
                  </li>
                ))}
              </ul>
            );
          case "numbered":
            return (
              <ol key={n} className="flex flex-col gap-2">
                {block.items.map((item, i) => (
                  <li key={i} className="flex gap-2.5">
                    <span className="mt-px flex size-5 shrink-0 items-center justify-center rounded-full bg-accent-soft text-[11px] font-semibold text-accent">
                      {i + 1}
                    </span>
                    <span>{inline(item)}</span>
                  </li>
                ))}
              </ol>
            );
          case "tip":
            return (
              <div key={n} className="flex gap-2.5 rounded-lg bg-accent-soft px-3 py-2.5 text-fg">
                <Info aria-hidden="true" className="mt-0.5 size-4 shrink-0 text-accent" />
                <p>{inline(block.content)}</p>
              </div>
            );
          case "warning":
            return (
              <div
                key={n}
                className="flex gap-2.5 rounded-lg border border-warn/40 bg-warn/10 px-3 py-2.5 text-fg"
              >
                <TriangleAlert aria-hidden="true" className="mt-0.5 size-4 shrink-0 text-warn" />
                <p>{inline(block.content)}</p>
              </div>
            );
          case "table":
            return (
              <div key={n} className="overflow-x-auto rounded-lg border border-line">
                <table className="w-full border-collapse text-left text-[12.5px]">
                  <thead>
                    <tr className="bg-elevated">
                      {block.header.map((cell, c) => (
                        <th
                          key={c}
                          className="px-3 py-1.5 text-[10.5px] font-semibold uppercase tracking-wider text-fg-subtle"
                        >
                          {inline(cell)}
                        </th>
                      ))}
                    </tr>
                  </thead>
                  <tbody>
                    {block.rows.map((row, r) => (
                      <tr key={r} className="border-t border-line align-top">
                        {row.map((cell, c) => (
                          <td
                            key={c}
                            className={c === 0 ? "px-3 py-1.5 font-medium text-fg" : "px-3 py-1.5"}
                          >
                            {inline(cell)}
                          </td>
                        ))}
                      </tr>
                    ))}
                  </tbody>
                </table>
              </div>
            );
        }
      })}
    </div>
  );
}
