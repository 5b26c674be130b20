// The markup dialect of help topic bodies: blocks separated by empty lines, each kind decided by
// its first line, and four inline constructs.

export type HelpInline =
  | { type: "text"; text: string }
  | { type: "keys"; keys: string[] }
  | { type: "link"; text: string; topic: string }
  | { type: "bold"; text: string }
  | { type: "code"; text: string };

export type HelpBlock =
  | { type: "heading"; content: HelpInline[] }
  | { type: "paragraph"; content: HelpInline[] }
  | { type: "list"; items: HelpInline[][] }
  | { type: "numbered"; items: HelpInline[][] }
  | { type: "tip"; content: HelpInline[] }
  | { type: "warning"; content: HelpInline[] }
  | { type: "table"; header: HelpInline[][]; rows: HelpInline[][][] };

// Key caps, links, bold and code, cut out in one pass from left to right.
export const inlinePattern = /\[\[(.+?)\]\]|\[([^\]]+)\]\(([^)\s]+)\)|\*\*(.+?)\*\*|`([^`]+)`/g;

export function parseHelpInline(text: string): HelpInline[] {
  const out: HelpInline[] = [];
  let at = 0;
  for (const match of text.matchAll(inlinePattern)) {
    if (match.index > at) out.push({ type: "text", text: text.slice(at, match.index) });
    const [, keys, linkText, topic, bold, code] = match;
    if (keys !== undefined) out.push({ type: "keys", keys: keys.split("+") });
    else if (linkText !== undefined) out.push({ type: "link", text: linkText, topic });
    else if (bold !== undefined) out.push({ type: "bold", text: bold });
    else out.push({ type: "code", text: code });
    at = match.index + match[0].length;
  }
  if (at < text.length) out.push({ type: "text", text: text.slice(at) });
  return out;
}

const numberedItem = /^\d+\. /;

// Lines that start an item begin one; other lines continue the previous item, and lines before
// the first item are dropped.
function listItems(lines: string[], startsItem: (line: string) => boolean, marker: RegExp) {
  const items: string[] = [];
  for (const line of lines) {
    if (startsItem(line)) items.push(line.replace(marker, ""));
    else if (items.length > 0) items[items.length - 1] += ` ${line}`;
  }
  return items.map(parseHelpInline);
}

const boxText = (lines: string[], marker: RegExp) =>
  parseHelpInline(lines.map((line) => line.replace(marker, "")).join(" "));

const tableCells = (line: string) =>
  line
    .replace(/^\|/, "")
    .replace(/\|$/, "")
    .split("|")
    .map((cell) => parseHelpInline(cell.trim()));

function parseBlock(lines: string[], out: HelpBlock[]): void {
  const first = lines[0];
  if (first.startsWith("## ")) {
    out.push({ type: "heading", content: parseHelpInline(first.slice(3)) });
    if (lines.length > 1) parseBlock(lines.slice(1), out);
  } else if (first.startsWith("- ")) {
    out.push({ type: "list", items: listItems(lines, (l) => l.startsWith("- "), /^- /) });
  } else if (numberedItem.test(first)) {
    out.push({
      type: "numbered",
      items: listItems(lines, (l) => numberedItem.test(l), numberedItem),
    });
  } else if (first.startsWith("!> ")) {
    out.push({ type: "warning", content: boxText(lines, /^!> ?/) });
  } else if (first.startsWith("> ")) {
    out.push({ type: "tip", content: boxText(lines, /^> ?/) });
  } else if (first.startsWith("|")) {
    const [header, ...rows] = lines.map(tableCells);
    out.push({ type: "table", header, rows });
  } else {
    out.push({ type: "paragraph", content: parseHelpInline(lines.join(" ")) });
  }
}

export function parseHelpMarkdown(body: string): HelpBlock[] {
  const blocks: HelpBlock[] = [];
  let lines: string[] = [];
  // A line holding only blanks ends a block like an empty one.
  for (const raw of [...body.trim().split("\n"), ""]) {
    const line = raw.trim();
    if (line !== "") lines.push(line);
    else if (lines.length > 0) {
      parseBlock(lines, blocks);
      lines = [];
    }
  }
  return blocks;
}
