import { describe, expect, it } from "vitest";
import { entryNameRefusal } from "./entryName";

describe("entryNameRefusal", () => {
  it.each([
    ["plain", "neu.txt", null],
    ["dotfile", ".bashrc", null],
    ["three dots", "...", null],
    ["backslash stays a character", "a\\b", null],
    [
      "up",
      "../moved.txt",
      "„../moved.txt“ ist kein Name: Er darf keinen Schrägstrich („/“) enthalten.",
    ],
    [
      "into",
      "other/f.txt",
      "„other/f.txt“ ist kein Name: Er darf keinen Schrägstrich („/“) enthalten.",
    ],
    ["trailing slash", "a/", "„a/“ ist kein Name: Er darf keinen Schrägstrich („/“) enthalten."],
    ["dot", ".", "„.“ ist kein Name für einen Eintrag."],
    ["dotdot", "..", "„..“ ist kein Name für einen Eintrag."],
  ])("%s", (_label, name, refusal) => {
    expect(entryNameRefusal(name)).toBe(refusal);
  });
});
