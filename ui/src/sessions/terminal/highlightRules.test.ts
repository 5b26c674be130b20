import { describe, expect, it } from "vitest";
import { findHighlights, mayHighlight } from "./highlightRules";

const plain = (text: string) => new Array<boolean>(text.length).fill(true);
const found = (text: string, colours = plain(text)) =>
  findHighlights(text, colours).map((m) => `${m.rule}:${text.slice(m.start, m.end)}`);

const cases: Array<[string, string, string[]]> = [
  ["one word alone", "fatal", ["error:fatal"]],
  ["error words in any case", "error Error ERROR", ["error:error", "error:Error", "error:ERROR"]],
  [
    "German words",
    "Verbindung fehlgeschlagen: nicht erreichbar",
    ["error:fehlgeschlagen", "error:nicht erreichbar"],
  ],
  [
    "warnings",
    "WARNING: deprecated, Warnungen",
    ["warning:WARNING", "warning:deprecated", "warning:Warnungen"],
  ],
  ["up only in capitals", "link up, state UP, ok", ["success:UP", "success:ok"]],
  [
    "ipv4 with prefix and port",
    "10.0.0.1/24 via 192.168.1.1:8080",
    ["ipv4:10.0.0.1/24", "ipv4:192.168.1.1:8080"],
  ],
  ["not an address", "999.1.1.1 and 1.2.3", []],
  [
    "mac forms",
    "aa:bb:cc:dd:ee:ff 00-1A-2b-3C-4d-5E 0011.2233.4455",
    ["mac:aa:bb:cc:dd:ee:ff", "mac:00-1A-2b-3C-4d-5E", "mac:0011.2233.4455"],
  ],
  [
    "word inside a link",
    "see https://h.example/error?x=1 now",
    ["link:https://h.example/error?x=1"],
  ],
  ["link ends at a quote", 'href="http://a.b/c"', ["link:http://a.b/c"]],
  ["upper-case scheme is no link", "HTTP://a.b", []],
  ["word parts are not words", "errorless okay", []],
  ["base64 text", "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAx", []],
];

describe("findHighlights", () => {
  it.each(cases)("%s", (_label, text, expected) => {
    expect(found(text)).toEqual(expected);
  });

  it("leaves words the server coloured", () => {
    const text = "error and error";
    const colours = plain(text);
    colours.fill(false, 0, 5);
    expect(found(text, colours)).toEqual(["error:error"]);
    expect(findHighlights(text, colours)[0]?.start).toBe(10);
  });
});

describe("mayHighlight", () => {
  it("passes exactly the lines with a match, also after a line that had one", () => {
    for (const [, text, expected] of cases) {
      expect(mayHighlight("error")).toBe(true);
      expect(mayHighlight(text), text).toBe(expected.length > 0);
    }
  });
});
