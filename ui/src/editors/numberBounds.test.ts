import { describe, expect, it } from "vitest";
import { connectionSettingsSchema } from "../lib/settingsSchema";
import { connection } from "../testing/testInventory";
import { connectionFieldErrors, portError } from "./numberBounds";

const port = "Port muss zwischen 0 und 65535 liegen.";

describe("number bounds", () => {
  it.each([
    ["empty", null, null],
    ["the lowest port", 0, null],
    ["the highest port", 65535, null],
    ["one above", 65536, port],
    ["a negative port", -1, port],
    ["far above", 99999, port],
    ["a fraction", 22.5, port],
    ["text that is no number", Number.NaN, port],
  ])("port: %s", (_label, value, expected) => {
    expect(portError(value)).toBe(expected);
  });

  it.each([
    ["the schema's bounds", { keepaliveSecs: 3600, fontSize: 8, scrollback: 200000 }, {}],
    [
      "values outside them",
      { keepaliveSecs: 3601, fontSize: 7, scrollback: Number.NaN },
      {
        keepaliveSecs: "Wert muss zwischen 0 und 3600 liegen.",
        fontSize: "Wert muss zwischen 8 und 32 liegen.",
        scrollback: "Wert muss zwischen 500 und 200000 liegen.",
      },
    ],
    // Keys never written stand for their defaults; texts stored by an import are read as such.
    ["absent keys and texts", { keepaliveSecs: "99999" }, {}],
  ])("SSH settings: %s", (_label, settings, expected) => {
    const ssh = connection("c", "t", null, { protocol: "ssh", port: 22, settings });
    expect(Object.fromEntries(connectionFieldErrors(ssh, connectionSettingsSchema.ssh))).toEqual(
      expected,
    );
  });
});
