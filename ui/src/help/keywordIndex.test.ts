import { describe, expect, it } from "vitest";
import { keywordIndex } from "./keywordIndex";
import { testTopic } from "../testing/testTopics";

describe("keywordIndex", () => {
  const ssh = testTopic("ssh", "protokolle", "SSH", {
    keywords: ["Schlüssel", "Öffentlicher Schlüssel", "22"],
  });
  const keys = testTopic("schluessel", "wie", "… einen Schlüssel erzeugen?", {
    keywords: ["schlüssel", "Schluessel", "ändern", "SSH"],
  });
  const vault = testTopic("tresor", "grundlagen", "Tresor", {
    keywords: ["Andern", "ssh", "Zugang"],
  });
  const groups = keywordIndex([ssh, keys, vault]);
  const flat = groups.flatMap((g) =>
    g.entries.map((e) => `${g.letter}:${e.word}=${e.topics.map((t) => t.id).join(",")}`),
  );

  it("merges by the folded form, keeping the first spelling and the topics in order", () => {
    expect(flat).toEqual([
      "#:… einen Schlüssel erzeugen?=schluessel",
      "#:22=ssh",
      // "ändern" and "Andern" fold alike; "Schluessel" keeps its own entry, as only search folding
      // would join it with "Schlüssel".
      "A:ändern=schluessel,tresor",
      "O:Öffentlicher Schlüssel=ssh",
      "S:Schluessel=schluessel",
      "S:Schlüssel=ssh,schluessel",
      "S:SSH=ssh,schluessel,tresor",
      "T:Tresor=tresor",
      "Z:Zugang=tresor",
    ]);
  });

  it("orders the groups by their first entry", () => {
    expect(groups.map((g) => g.letter)).toEqual(["#", "A", "O", "S", "T", "Z"]);
  });
});
