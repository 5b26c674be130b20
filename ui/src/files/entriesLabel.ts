// "„a.txt“" for one entry, else "3 Elemente".
export function entriesLabel(entries: ReadonlyArray<{ name: string }>, quoted: boolean): string {
  if (entries.length === 1) return quoted ? `„${entries[0]!.name}“` : entries[0]!.name;
  return `${entries.length} Elemente`;
}
