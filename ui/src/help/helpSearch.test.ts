import { describe, expect, it } from "vitest";
import { foldForSearch, foldSearchText, foldText } from "./foldText";
import { HelpSearchIndex } from "./helpSearchIndex";
import { highlightPattern } from "./highlightPattern";
import { searchSnippet } from "./searchSnippet";
import { testTopic } from "../testing/testTopics";

describe("folding", () => {
  it.each([
    ["Größe ÄNDERN", "grosse andern", "grosse andern"],
    ["Schlüssel", "schlussel", "schlussel"],
    ["Schluessel", "schluessel", "schlussel"],
    ["Café Ångström", "cafe angstrom", "cafe angstrom"],
    ["Straße", "strasse", "strasse"],
    ["e\u0301quipe", "equipe", "equipe"],
    ["Poet Mauer", "poet mauer", "pot maur"],
  ])("%s", (input, folded, searchFolded) => {
    expect(foldText(input)).toBe(folded);
    expect(foldSearchText(input)).toBe(searchFolded);
  });

  it("maps every folded character back to the character it came from", () => {
    const text = "Maße für Grüße: Queue und Bäume, Ölfeld, 🙂 Zeichen";
    const { folded, origin } = foldForSearch(text);
    expect(folded).toBe(foldSearchText(text));
    expect(origin).toHaveLength(folded.length);
    for (const word of ["masse", "fur", "grusse", "quu", "baum", "olfeld", "zeichen"]) {
      const at = folded.indexOf(word);
      expect(foldSearchText(text.slice(origin[at])).startsWith(word), word).toBe(true);
    }
  });
});

describe("HelpSearchIndex", () => {
  const jumphost = testTopic("wie-jumphost", "wie", "… über einen Jump-Host verbinden?", {
    keywords: ["Jump-Host", "Sprungserver", "ProxyJump"],
    body: "Tragen Sie den Jump-Host im Reiter SSH ein.",
  });
  const ssh = testTopic("ssh", "protokolle", "SSH", {
    summary: "Terminal-Sitzungen auf Servern.",
    body: "Ein Jump-Host leitet die Verbindung weiter. Mehr unter Jump-Host und Jump-Host.",
  });
  const password = testTopic("wie-passwort", "wie", "… das Master-Passwort ändern?", {
    keywords: ["Passwort ändern"],
    summary: "Das Passwort des Tresors ändern.",
    body: "Unter **Extras → Einstellungen…** ändern Sie es.",
  });
  const vault = testTopic("tresor", "grundlagen", "Der Tresor und das Master-Passwort", {
    body: "Das Master-Passwort lässt sich jederzeit aendern, aber nicht zurücksetzen.",
  });
  const index = new HelpSearchIndex([ssh, vault, password, jumphost]);
  const ids = (query: string) => index.search(query).map((hit) => hit.topic.id);

  it("ranks a topic about a word above topics that only mention it", () => {
    const hits = index.search("Jump-Host");
    // 14 title + 7 keywords + 2 body + 1 "wie" against 4 body points.
    expect(hits.map((hit) => [hit.topic.id, hit.score])).toEqual([
      ["wie-jumphost", 24],
      ["ssh", 4],
    ]);
  });

  it("finds the same hits for ä, ae and a", () => {
    const hits = ids("ändern");
    expect(hits).toEqual(["wie-passwort", "tresor"]);
    expect(ids("aendern")).toEqual(hits);
    expect(ids("andern")).toEqual(hits);
    expect(ids("ÄNDERN")).toEqual(hits);
  });

  it.each([
    ["every word must occur somewhere", "passwort jump", []],
    ["one letter is no word", "a", []],
    ["separators only", " ,; ", []],
    ["commas and semicolons split", "proxyjump;sprung", ["wie-jumphost"]],
    ["parts of words match", "sprung", ["wie-jumphost"]],
  ])("%s", (_, query, expected) => {
    expect(ids(query)).toEqual(expected);
  });

  it("scores the title's word start above a match inside it", () => {
    const start = testTopic("a", "funktionen", "Passwortregeln");
    const inside = testTopic("b", "funktionen", "Masterpasswort");
    const scores = new HelpSearchIndex([inside, start])
      .search("passwort")
      .map((hit) => [hit.topic.id, hit.score]);
    expect(scores).toEqual([
      ["a", 14],
      ["b", 10],
    ]);
  });

  it("counts body hits without overlap and caps them at six points", () => {
    const topic = (body: string) => testTopic("t", "funktionen", "Ohne", { body });
    const score = (body: string, query: string) =>
      new HelpSearchIndex([topic(body)]).search(query)[0]?.score;
    expect(score("aaaa", "aa")).toBe(3);
    expect(score("port ".repeat(9), "port")).toBe(6);
  });

  it("breaks ties by title in German collation and lifts FAQ and how-to topics by one", () => {
    const topics = [
      testTopic("z", "funktionen", "Zertifikate", { keywords: ["kopieren"] }),
      testTopic("o", "funktionen", "Ordner", { keywords: ["kopieren"] }),
      testTopic("ae", "funktionen", "Ärger vermeiden", { keywords: ["kopieren"] }),
      testTopic("faq", "faq", "Zwischenablage", { keywords: ["kopieren"] }),
    ];
    expect(new HelpSearchIndex(topics).search("kopieren").map((hit) => hit.topic.id)).toEqual([
      "faq",
      "ae",
      "o",
      "z",
    ]);
  });

  it("cuts the result to the limit", () => {
    const topics = Array.from({ length: 50 }, (_, n) =>
      testTopic(`t${n}`, "funktionen", `Thema ${n}`),
    );
    const index = new HelpSearchIndex(topics);
    expect(index.search("thema")).toHaveLength(40);
    expect(index.search("thema", 3)).toHaveLength(3);
  });
});

describe("searchSnippet", () => {
  const lead = "Straße, Maßeinheit und Grüße aus Fußgängerzone. ".repeat(6);
  const cases: [string, string, string[], string][] = [
    ["a hit behind many ß", `${lead}Hier steht das Ziel der Suche.`, ["ziel"], "Ziel"],
    [
      "a hit behind many ue",
      `${"Queue, Steuer und neue Bauteile. ".repeat(8)}Hier steht das Ziel.`,
      ["ziel"],
      "Ziel",
    ],
    ["a hit written with an umlaut", `${lead}Das Passwort ändern Sie hier.`, ["andern"], "ändern"],
  ];
  it.each(cases)("keeps %s inside its snippet", (_, plain, words, seen) => {
    const snippet = searchSnippet(foldForSearch(plain), words);
    expect(snippet).toContain(seen);
    expect(snippet.startsWith("… ")).toBe(true);
    const at = plain.indexOf(seen);
    expect(snippet.slice(2)).toBe(
      plain.slice(at - 60, at + 120).trim() + (at + 120 < plain.length ? " …" : ""),
    );
  });

  it.each([
    ["short text without a hit", "Kurz.", ["fehlt"], "Kurz."],
    ["long text without a hit", "x".repeat(200), ["fehlt"], `${"x".repeat(160)} …`],
    [
      "hit at the start of a long text",
      `Ziel ${"y".repeat(200)}`,
      ["ziel"],
      `Ziel ${"y".repeat(115)} …`,
    ],
    ["the earliest of several words", "eins zwei drei", ["drei", "zwei"], "eins zwei drei"],
  ])("%s", (_, plain, words, snippet) => {
    expect(searchSnippet(foldForSearch(plain), words)).toBe(snippet);
  });
});

describe("highlightPattern", () => {
  const marks = (query: string, text: string) =>
    [...text.matchAll(highlightPattern(query) ?? /$^/g)].map((m) => m[0]);

  it.each<[string, string, string[]]>([
    ["aendern", "Ändern oder aendern", ["Ändern", "aendern"]],
    ["ändern", "ÄNDERN, aendern", ["ÄNDERN", "aendern"]],
    ["Grüße", "Grüsse und GRUESSE", ["Grüsse", "GRUESSE"]],
    ["strasse", "Straße", ["Straße"]],
    ["Hosts Port", "Port des Hosts", ["Port", "Hosts"]],
    ["a.b (x) [y]", "a.b (x) [y] axb", ["a.b", "(x)", "[y]"]],
    ["c++", "c++ c", ["c++"]],
  ])("%s in %s", (query, text, expected) => {
    expect(marks(query, text)).toEqual(expected);
  });

  it("has no pattern without a word of two characters", () => {
    expect(highlightPattern("a , b")).toBeNull();
  });
});
