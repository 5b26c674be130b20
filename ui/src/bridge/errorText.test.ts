import { describe, expect, it } from "vitest";
import { errorText } from "./errorText";

const circular: Record<string, unknown> = {};
circular.self = circular;

describe("errorText", () => {
  it.each([
    ["a back-end text as it is", "Falsches Master-Passwort.", "Falsches Master-Passwort."],
    [
      "an error object by its message",
      new Error("Im Browser-Preview nicht verfügbar: x"),
      "Im Browser-Preview nicht verfügbar: x",
    ],
    ["a plain object as JSON", { code: 7, text: "kaputt" }, '{"code":7,"text":"kaputt"}'],
    ["null as JSON", null, "null"],
    ["a number as JSON", 42, "42"],
    ["undefined without throwing", undefined, "undefined"],
    ["a circular object without throwing", circular, "[object Object]"],
  ])("gives %s", (_label, error, text) => {
    expect(errorText(error)).toBe(text);
  });
});
