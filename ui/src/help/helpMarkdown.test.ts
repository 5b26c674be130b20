import { describe, expect, it } from "vitest";
import { parseHelpMarkdown, type HelpBlock } from "./helpMarkdown";
import { plainHelpText } from "./plainHelpText";

const text = (t: string) => ({ type: "text", text: t }) as const;

describe("parseHelpMarkdown", () => {
  it.each<[string, string, HelpBlock[]]>([
    [
      "blocks at empty lines, also at lines of blanks; lines trimmed and joined",
      "  Erste Zeile\n   zweite Zeile  \n   \t \n\n\nNoch ein Absatz",
      [
        { type: "paragraph", content: [text("Erste Zeile zweite Zeile")] },
        { type: "paragraph", content: [text("Noch ein Absatz")] },
      ],
    ],
    [
      "a heading's further lines are blocks of their own",
      "## Überblick\n- eins\n- zwei",
      [
        { type: "heading", content: [text("Überblick")] },
        { type: "list", items: [[text("eins")], [text("zwei")]] },
      ],
    ],
    [
      "list lines without a marker continue the item before",
      "- erster Punkt\nläuft weiter\n- zweiter",
      [{ type: "list", items: [[text("erster Punkt läuft weiter")], [text("zweiter")]] }],
    ],
    [
      "numbered items whatever the numbers, continued alike",
      "3. drei\n3. noch mal\nweiter\n10. zehn",
      [
        {
          type: "numbered",
          items: [[text("drei")], [text("noch mal weiter")], [text("zehn")]],
        },
      ],
    ],
    [
      "a warning box before a tip box; markers dropped, lines joined",
      "!> Achtung\n!> nicht rücksetzbar\n\n> Tipp\nohne Marker",
      [
        { type: "warning", content: [text("Achtung nicht rücksetzbar")] },
        { type: "tip", content: [text("Tipp ohne Marker")] },
      ],
    ],
    [
      "a table: header row first, no separator line, cells trimmed",
      "| Taste | Wirkung |\n|[[F1]]| Hilfe |",
      [
        {
          type: "table",
          header: [[text("Taste")], [text("Wirkung")]],
          rows: [[[{ type: "keys", keys: ["F1"] }], [text("Hilfe")]]],
        },
      ],
    ],
    [
      "a line like a marker without its blank is a paragraph",
      "-nicht\n1.5 Sekunden",
      [{ type: "paragraph", content: [text("-nicht 1.5 Sekunden")] }],
    ],
  ])("%s", (_, body, blocks) => {
    expect(parseHelpMarkdown(body)).toEqual(blocks);
  });

  it("cuts key caps, links, bold and code out in one pass from the left", () => {
    const [block] = parseHelpMarkdown(
      "Mit [[Strg+Alt+Entf]] oder [dem Tresor](tresor), **Extras → Einstellungen…** und `ssh -J` – **[[F1]]** bleibt fett.",
    );
    expect(block).toEqual({
      type: "paragraph",
      content: [
        text("Mit "),
        { type: "keys", keys: ["Strg", "Alt", "Entf"] },
        text(" oder "),
        { type: "link", text: "dem Tresor", topic: "tresor" },
        text(", "),
        { type: "bold", text: "Extras → Einstellungen…" },
        text(" und "),
        { type: "code", text: "ssh -J" },
        text(" – "),
        { type: "bold", text: "[[F1]]" },
        text(" bleibt fett."),
      ],
    });
  });

  it("gives no block for an empty body", () => {
    expect(parseHelpMarkdown(" \n \n")).toEqual([]);
  });
});

describe("plainHelpText", () => {
  it.each([
    [
      "markup loses its marks, keeps its words",
      "Mit [[Strg+K]] die [Suche](befehlssuche), **fett** und `code`.",
      "Mit Strg+K die Suche, fett und code.",
    ],
    [
      "block markers at line starts go",
      "## Titel\n- Punkt\n  12. Schritt\n!> Warnung\n> Tipp",
      "Titel Punkt Schritt Warnung Tipp",
    ],
    ["table bars become blanks, blank runs one", "| A | B |\n|c|d|", "A B c d"],
    ["markers inside a line stay", "a - b > c 2. d", "a - b > c 2. d"],
  ])("%s", (_, body, plain) => {
    expect(plainHelpText(body)).toBe(plain);
  });
});
