// The words of remote output the terminal colours, in the order they are tried.
export interface HighlightRule {
  name: "link" | "error" | "warning" | "success" | "ipv4" | "mac";
  color: string;
  pattern: RegExp;
}

const octet = "(?:25[0-5]|2[0-4]\\d|1?\\d?\\d)";

export const HIGHLIGHT_RULES: readonly HighlightRule[] = [
  { name: "link", color: "#a3b3ff", pattern: /\bhttps?:\/\/[^\s"'<>]+/g },
  {
    name: "error",
    color: "#ff8f8f",
    pattern:
      /\b(?:errors?|fail(?:ed|ure|s)?|fatal|critical|crit|emerg(?:ency)?|alert|denied|refused|unreachable|timed out|timeout|invalid|panic|exception|segfault|abort(?:ed)?|fehler|fehlgeschlagen|abgelehnt|verweigert|nicht erreichbar)\b/gi,
  },
  {
    name: "warning",
    color: "#ffcf7a",
    pattern: /\b(?:warn(?:ing|ings)?|deprecated|degraded|warnung(?:en)?)\b/gi,
  },
  {
    name: "success",
    color: "#6be3ae",
    pattern:
      /\b(?:ok|success(?:ful|fully)?|succeeded|active|running|enabled|online|passed|done|established|erfolgreich)\b|\bUP\b/gi,
  },
  // Repeated groups are written out: JavaScriptCore runs a counted group in its regex interpreter,
  // many times slower than its compiled patterns, and these two are tried on every new line.
  {
    name: "ipv4",
    color: "#7fdcf5",
    pattern: new RegExp(`\\b${`${octet}\\.`.repeat(3)}${octet}(?:\\/\\d{1,2}|:\\d{1,5})?\\b`, "g"),
  },
  {
    name: "mac",
    color: "#d6b0ff",
    pattern: new RegExp(
      `\\b${"[0-9a-f]{2}[:-]".repeat(5)}[0-9a-f]{2}\\b|\\b[0-9a-f]{4}\\.[0-9a-f]{4}\\.[0-9a-f]{4}\\b`,
      "gi",
    ),
  },
];

export interface HighlightMatch {
  rule: HighlightRule["name"];
  color: string;
  // Indexes into the line's text, end exclusive.
  start: number;
  end: number;
}

// False when no rule matches anywhere in the text, whatever its colours: then no line of it is marked.
// `search` leaves the shared patterns' lastIndex as it was, where `test` would move it, and matchAll
// starts from there.
export function mayHighlight(text: string): boolean {
  return HIGHLIGHT_RULES.some((rule) => text.search(rule.pattern) >= 0);
}

// Matches in rule order; a match is taken only when none of its characters was taken before and
// every one of them has the default foreground colour (the server's own colours stay).
export function findHighlights(text: string, defaultColour: readonly boolean[]): HighlightMatch[] {
  const taken = new Array<boolean>(text.length).fill(false);
  const matches: HighlightMatch[] = [];
  for (const rule of HIGHLIGHT_RULES) {
    for (const found of text.matchAll(rule.pattern)) {
      const start = found.index;
      const end = start + found[0].length;
      if (rule.name === "success" && found[0].toLowerCase() === "up" && found[0] !== "UP") continue;
      let free = true;
      for (let i = start; i < end && free; i++) free = !taken[i] && defaultColour[i] !== false;
      if (!free) continue;
      taken.fill(true, start, end);
      matches.push({ rule: rule.name, color: rule.color, start, end });
    }
  }
  return matches;
}
