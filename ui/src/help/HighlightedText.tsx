import type { ReactNode } from "react";

export interface HighlightedTextProps {
  text: string;
  pattern: RegExp | null;
}

// The text with every match of the pattern as a mark element; the text itself stays text, so
// nothing of a query ever reaches the page as markup.
export function HighlightedText({ text, pattern }: HighlightedTextProps) {
  if (!pattern) return text;
  const parts: ReactNode[] = [];
  let at = 0;
  for (const match of text.matchAll(pattern)) {
    if (match.index > at) parts.push(text.slice(at, match.index));
    parts.push(
      <mark key={match.index} className="rounded-sm bg-warn/30 text-inherit">
        {match[0]}
      </mark>,
    );
    at = match.index + match[0].length;
  }
  if (at === 0) return text;
  parts.push(text.slice(at));
  return <>{parts}</>;
}
