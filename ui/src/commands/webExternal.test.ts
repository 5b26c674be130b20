import { afterEach, describe, expect, it, vi } from "vitest";
import type { Connection } from "../types/records";
import { resetStores, toastTexts, connection } from "../testing/testInventory";
import { externalUrl, openWebExternally, opensExternally, webExternalKey } from "./webExternal";

const web = (host: string, port: number | null = null, settings: Connection["settings"] = {}) =>
  connection("w", "t", null, { protocol: "web", host, port, settings });

afterEach(() => vi.restoreAllMocks());

describe("externalUrl", () => {
  it.each([
    [
      "no scheme, written port, own port empty",
      web(" 192.168.1.1:8080 "),
      "http://192.168.1.1:8080/",
    ],
    [
      "own port replaces the written one",
      web("192.168.1.1:8080", 9443),
      "http://192.168.1.1:9443/",
    ],
    ["https address with a path", web("https://fw.local/admin"), "https://fw.local/admin"],
    ["port 0 counts as not set", web("https://fw.local:8443", 0), "https://fw.local:8443/"],
  ])("%s", (_, c, url) => expect(externalUrl(c)).toBe(url));

  it.each([
    ["file address", "file:///etc/passwd"],
    ["custom scheme", "ftp://files.local"],
    ["script address", "javascript://x/%0Aalert(1)"],
    ["text that is no address", "http://exa mple"],
  ])("refuses a %s", (_, host) => expect(() => externalUrl(web(host))).toThrow());
});

describe("opensExternally", () => {
  it.each([
    ["external", null, true],
    ["embedded", "1", false],
    ["default", "1", true],
    ["default", "0", false],
    [undefined, "1", true],
  ])("openIn %s with the program-wide switch %s", (openIn, stored, expected) => {
    if (stored !== null) localStorage.setItem(webExternalKey, stored);
    const settings = openIn === undefined ? {} : { openIn };
    expect(opensExternally(web("https://x", null, settings))).toBe(expected);
  });

  it("never holds for other protocols", () => {
    expect(
      opensExternally({ ...web("https://x", null, { openIn: "external" }), protocol: "ssh" }),
    ).toBe(false);
  });
});

describe("openWebExternally", () => {
  it("hands web addresses to the opener and confirms with a toast", async () => {
    resetStores();
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    await openWebExternally(web("10.0.0.1:81"));
    expect(open).toHaveBeenCalledWith("http://10.0.0.1:81/", "_blank", "noopener,noreferrer");
    expect(toastTexts()).toEqual(["success: Im Standardbrowser geöffnet: http://10.0.0.1:81/"]);
  });

  it("opens nothing but a web address and says so", async () => {
    resetStores();
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    await openWebExternally(web("file:///etc/passwd"));
    expect(open).not.toHaveBeenCalled();
    expect(toastTexts()).toEqual([
      "error: Konnte nicht im Standardbrowser öffnen: Nur http- und https-Adressen werden geöffnet: file:///etc/passwd",
    ]);
  });
});
