// How one entry's name is written: in German quotes inside a sentence, bare on its own.
export type NameStyle = "quoted" | "bare";

// "„a.txt“" (quoted) or "a.txt" (bare) for one entry, else "3 Elemente".
export function entriesLabel(entries: ReadonlyArray<{ name: string }>, style: NameStyle): string {
  if (entries.length === 1) return style === "quoted" ? `„${entries[0]!.name}“` : entries[0]!.name;
  return `${entries.length} Elemente`;
}
