import { describe, expect, it } from "vitest";
import type { FileEntry } from "./fileEntry";
import { nextSortOrder, sortEntries } from "./fileSort";

function entry(name: string, isDir: boolean, size = 0, modified: number | null = null): FileEntry {
  return { name, path: `/d/${name}`, isDir, isLink: false, size, modified, permissions: null };
}

const entries = [
  entry("file10", false, 10, 3000),
  entry("Zeta", true),
  entry("file2", false, 500, null),
  entry("Äpfel.txt", false, 20, 1000),
  entry("alpha", true),
  entry("apfel.md", false, 500, 2000),
];

const names = (list: FileEntry[]) => list.map((e) => e.name);

describe("sortEntries", () => {
  it("puts folders first and compares names numerically, without case or accents", () => {
    expect(names(sortEntries(entries, { key: "name", ascending: true }))).toEqual([
      "alpha",
      "Zeta",
      "apfel.md",
      "Äpfel.txt",
      "file2",
      "file10",
    ]);
  });

  it("keeps folders first when sorting by size descending; equal sizes fall back to the name", () => {
    expect(names(sortEntries(entries, { key: "size", ascending: false }))).toEqual([
      "Zeta",
      "alpha",
      "file2",
      "apfel.md",
      "Äpfel.txt",
      "file10",
    ]);
  });

  it("counts a missing time as 0", () => {
    expect(names(sortEntries(entries, { key: "modified", ascending: true })).slice(2)).toEqual([
      "file2",
      "Äpfel.txt",
      "apfel.md",
      "file10",
    ]);
  });

  it("toggles the current column and starts another one ascending", () => {
    expect(nextSortOrder({ key: "name", ascending: true }, "name")).toEqual({
      key: "name",
      ascending: false,
    });
    expect(nextSortOrder({ key: "name", ascending: false }, "size")).toEqual({
      key: "size",
      ascending: true,
    });
  });
});
