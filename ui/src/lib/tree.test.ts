import { describe, expect, it } from "vitest";
import type { Folder } from "../types/records";
import { childFolders, compareNodes, folderPath, folderSubtree, upsertById } from "./tree";

const folder = (id: string, parentId: string | null, name = id, sort = 0): Folder => ({
  id,
  tenantId: "t",
  parentId,
  name,
  notes: "",
  credentialId: null,
  sort,
});

describe("compareNodes", () => {
  it("orders by sort first, then by name with digit runs as numbers", () => {
    const names = [
      { name: "Server 10", sort: 0 },
      { name: "Zentrale", sort: -1 },
      { name: "Server 2", sort: 0 },
      { name: "Ärzte", sort: 0 },
      { name: "Anlage", sort: 1 },
    ];
    expect([...names].sort(compareNodes).map((n) => n.name)).toEqual([
      "Zentrale",
      "Ärzte",
      "Server 2",
      "Server 10",
      "Anlage",
    ]);
  });

  it("treats names differing only in case or accents as equal, so they keep their order", () => {
    const list = [
      { name: "Büro", sort: 0, i: 1 },
      { name: "buro", sort: 0, i: 2 },
      { name: "BURO", sort: 0, i: 3 },
    ];
    expect(compareNodes(list[0], list[1])).toBe(0);
    expect([...list].sort(compareNodes).map((n) => n.i)).toEqual([1, 2, 3]);
  });
});

describe("folder helpers", () => {
  const folders = [
    folder("a", null),
    folder("b", "a"),
    folder("c", "b"),
    folder("d", null),
    folder("x", "y"),
    folder("y", "x"),
  ];

  it.each([
    ["a nested folder", "c", ["a", "b", "c"]],
    ["a top-level folder", "a", ["a"]],
    ["no folder", null, []],
    ["an unknown id", "nope", []],
    ["a cycle, without looping", "x", ["y", "x"]],
  ])("folderPath of %s", (_label, id, path) => {
    expect(folderPath(folders, id).map((f) => f.id)).toEqual(path);
  });

  it("folderSubtree finds every folder below, whatever the list order", () => {
    const shuffled = [folders[2], folders[1], folders[0], folders[3]];
    expect([...folderSubtree(shuffled, "a")].sort()).toEqual(["a", "b", "c"]);
    expect([...folderSubtree(folders, "x")].sort()).toEqual(["x", "y"]);
  });

  it("childFolders keeps to one parent of one project, sorted", () => {
    const list = [
      folder("n2", null, "Zwei", 0),
      folder("n1", null, "Eins", 0),
      { ...folder("o", null), tenantId: "other" },
    ];
    expect(childFolders([...list, ...folders], "t", null).map((f) => f.id)).toEqual([
      "a",
      "d",
      "n1",
      "n2",
    ]);
  });
});

describe("upsertById", () => {
  it("appends an unknown record and replaces a known one in place, on new lists", () => {
    const list = [folder("a", null), folder("b", null)];
    const appended = upsertById(list, folder("c", null));
    const replaced = upsertById(list, folder("a", null, "Neu"));
    expect(appended.map((f) => f.id)).toEqual(["a", "b", "c"]);
    expect(replaced.map((f) => f.name)).toEqual(["Neu", "b"]);
    expect(list.map((f) => f.name)).toEqual(["a", "b"]);
  });
});
