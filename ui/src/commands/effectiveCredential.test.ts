import { describe, expect, it } from "vitest";
import { effectiveCredential } from "./effectiveCredential";
import { connection, folder, tenant } from "../testing/testInventory";

// Project "t" (credential "T") > folder "top" > "mid" (credential "M") > "leaf".
const tenants = [tenant("t", { name: "Nordwerk", credentialId: "T" })];
const folders = [
  folder("top", "t", null, { name: "Top", credentialId: "TOP" }),
  folder("mid", "t", "top", { name: "Mitte", credentialId: "M" }),
  folder("leaf", "t", "mid", { name: "Blatt" }),
  folder("plain", "t", null),
  folder("loopA", "t", "loopB"),
  folder("loopB", "t", "loopA"),
  folder("orphan", "t", "gone"),
];

describe("effectiveCredential", () => {
  it.each([
    [
      "its own credential first",
      { folderId: "leaf", credentialId: "OWN" },
      ["OWN", "connection", null],
    ],
    ["the nearest folder up the chain", { folderId: "leaf" }, ["M", "folder", "Mitte"]],
    ["the project when no folder has one", { folderId: "plain" }, ["T", "tenant", "Nordwerk"]],
    ["the project at the top level", { folderId: null }, ["T", "tenant", "Nordwerk"]],
    ["the project past a cycle of folders", { folderId: "loopA" }, ["T", "tenant", "Nordwerk"]],
    ["the project past a dangling parent", { folderId: "orphan" }, ["T", "tenant", "Nordwerk"]],
  ])("takes %s", (_, fields, [credentialId, source, sourceName]) => {
    const c = connection("c", "t", null, fields);
    expect(effectiveCredential(c, folders, tenants)).toEqual({ credentialId, source, sourceName });
  });

  it("answers all null when nothing on the way has a credential", () => {
    const c = connection("c", "other", null);
    expect(effectiveCredential(c, folders, [...tenants, tenant("other")])).toEqual({
      credentialId: null,
      source: null,
      sourceName: null,
    });
  });
});
