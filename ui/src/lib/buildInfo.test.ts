import { afterEach, describe, expect, it } from "vitest";
import { copyrightLine, versionLine } from "./buildInfo";

const zone = process.env.TZ;
afterEach(() => {
  process.env.TZ = zone;
});

describe("versionLine", () => {
  it.each([
    ["Europe/Berlin", "Version 1.1.6 · Build 343dd5a · 29.9.2026"],
    ["UTC", "Version 1.1.6 · Build 343dd5a · 28.9.2026"],
  ])("follows the local time zone (%s)", (tz, line) => {
    process.env.TZ = tz;
    expect(versionLine()).toBe(line);
  });

  it("writes the copyright with the build year", () => {
    expect(copyrightLine("Velbris Software")).toBe("© 2026 Velbris Software");
  });
});
