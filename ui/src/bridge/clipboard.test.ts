import { beforeEach, describe, expect, it, vi } from "vitest";

const fake = vi.hoisted(() => ({
  shell: undefined as
    undefined | { clipboard?: { readText: (selection: string) => Promise<string | null> } },
}));
vi.mock("./shell", () => ({
  get shell() {
    return fake.shell;
  },
}));

const { readClipboardText } = await import("./clipboard");

// The page's own reading, told apart from the shell's.
beforeEach(() => {
  Object.defineProperty(navigator, "clipboard", {
    value: { readText: async () => "von der Seite" },
    configurable: true,
  });
});

describe("readClipboardText", () => {
  it.each<[string, typeof fake.shell, "clipboard" | "primary", string]>([
    [
      "the shell reads another program's text",
      { clipboard: { readText: async () => "aus dem Passwortmanager" } },
      "clipboard",
      "aus dem Passwortmanager",
    ],
    [
      "the shell reads the primary selection",
      { clipboard: { readText: async (s) => (s === "primary" ? "markiert" : "kopiert") } },
      "primary",
      "markiert",
    ],
    ["an empty clipboard", { clipboard: { readText: async () => null } }, "clipboard", ""],
    [
      "a failing shell leaves it to the page",
      { clipboard: { readText: async () => Promise.reject(new Error("kaputt")) } },
      "clipboard",
      "von der Seite",
    ],
    ["the browser preview", undefined, "clipboard", "von der Seite"],
    ["no primary selection without the shell", undefined, "primary", ""],
  ])("%s", async (_, shell, selection, text) => {
    fake.shell = shell;
    expect(await readClipboardText(selection)).toBe(text);
  });

  it("rejects when the page cannot read it either", async () => {
    fake.shell = {};
    Object.defineProperty(navigator, "clipboard", {
      value: { readText: async () => Promise.reject(new Error("Zugriff verweigert")) },
      configurable: true,
    });
    await expect(readClipboardText()).rejects.toThrow("Zugriff verweigert");
  });
});
