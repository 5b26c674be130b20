import { describe, expect, it } from "vitest";
import { formatBytes } from "./formatBytes";
import { formatTime } from "./formatTime";

describe("formatBytes", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1536, "1,5 KB"],
    [10_239, "10 KB"],
    [10_240, "10 KB"],
    [1_047_552, "1.023 KB"],
    [1_048_576, "1 MB"],
    [5 * 1024 ** 3 + 300 * 1024 ** 2, "5,3 GB"],
    [2048 * 1024 ** 4, "2.048 TB"],
  ])("%d bytes read %s", (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});

describe("formatTime", () => {
  it("writes German short date and time in local time", () => {
    const ms = new Date(2026, 11, 3, 9, 5).getTime();
    expect(formatTime(ms)).toBe("03.12.26, 09:05");
  });

  it.each([null, 0])("is empty for %s", (ms) => {
    expect(formatTime(ms)).toBe("");
  });
});
