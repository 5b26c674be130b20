import { describe, expect, it } from "vitest";
import { localJoin, localParent, remoteJoin, remoteParent } from "./filePaths";

describe("local paths", () => {
  it.each([
    ["/home/u/docs", "/home/u"],
    ["/home", "/"],
    ["/", ""],
    ["//", ""],
    ["/var/www/", "/var"],
    ["a//b", "a"],
    ["name", ""],
    ["C:\\Users\\x", ""],
    ["/srv/a\\b/c", "/srv/a\\b"],
    ["", null],
  ])("parent of %j is %j", (path, parent) => {
    expect(localParent(path)).toBe(parent);
  });

  it.each([
    ["", "a.txt", "a.txt"],
    ["/", "etc", "/etc"],
    ["/tmp", "a", "/tmp/a"],
    ["/tmp/", "a", "/tmp/a"],
    ["/srv\\x", "a\\b", "/srv\\x/a\\b"],
  ])("join of %j and %j is %j", (folder, name, path) => {
    expect(localJoin(folder, name)).toBe(path);
  });
});

describe("remote paths", () => {
  it.each([
    ["/var/www/", "/var"],
    ["/var", "/"],
    ["/", null],
    ["", null],
    [".", "/"],
    ["home/u", "home"],
  ])("parent of %j is %j", (path, parent) => {
    expect(remoteParent(path)).toBe(parent);
  });

  it("joins with one slash", () => {
    expect(remoteJoin("/", "etc")).toBe("/etc");
    expect(remoteJoin("/home/u", "a b")).toBe("/home/u/a b");
  });
});
