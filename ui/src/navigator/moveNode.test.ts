import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BackendApi } from "../bridge/backendApi";
import { connection, folder, resetStores, tenant, toastTexts } from "../testing/testInventory";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import type { Connection, Folder } from "../types/records";
import { moveNode } from "./moveNode";

const ref = <K extends "tenant" | "folder" | "connection">(kind: K, id: string) => ({ kind, id });

beforeEach(() =>
  resetStores({
    tenants: [tenant("t"), tenant("u")],
    folders: [
      folder("f", "t", null),
      folder("sub", "t", "f"),
      folder("subsub", "t", "sub"),
      folder("g", "t", null),
    ],
    connections: [connection("c", "t", "f")],
  }),
);
afterEach(() => vi.restoreAllMocks());

describe("moveNode", () => {
  it.each([
    ["its direct sub-folder", "sub"],
    ["a folder two levels down", "subsub"],
  ])("refuses to move a folder into %s", async (_, target) => {
    const save = vi.spyOn(BackendApi, "folderSave");
    await moveNode(ref("folder", "f"), ref("folder", target));
    expect(save).not.toHaveBeenCalled();
    expect(toastTexts()).toEqual([
      "error: Ein Ordner kann nicht in sich selbst verschoben werden.",
    ]);
    expect(useUiStore.getState().expanded).toEqual({});
  });

  it("saves nothing and opens nothing when a connection is dropped where it already is", async () => {
    const save = vi.spyOn(BackendApi, "connectionSave");
    await moveNode(ref("connection", "c"), ref("folder", "f"));
    expect(save).not.toHaveBeenCalled();
    expect(useUiStore.getState().expanded).toEqual({});
  });

  it("moves a connection into another folder and opens it", async () => {
    vi.spyOn(BackendApi, "connectionSave").mockImplementation(async (c: Connection) => c);
    await moveNode(ref("connection", "c"), ref("folder", "g"));
    expect(useTreeStore.getState().connections[0]).toMatchObject({ tenantId: "t", folderId: "g" });
    expect(useUiStore.getState().expanded).toEqual({ g: true });
  });

  it("moves a folder to another project's top level and reloads the tree", async () => {
    const save = vi.spyOn(BackendApi, "folderSave").mockImplementation(async (f: Folder) => f);
    const load = vi.spyOn(BackendApi, "treeLoad").mockResolvedValue({
      tenants: [],
      folders: [],
      connections: [],
      credentials: [],
    });
    await moveNode(ref("folder", "f"), ref("tenant", "u"));
    expect(save).toHaveBeenCalledWith(
      expect.objectContaining({ id: "f", tenantId: "u", parentId: null }),
    );
    expect(load).toHaveBeenCalledTimes(1);
    expect(useUiStore.getState().expanded).toEqual({ u: true });
  });

  it("does not reload for a move inside the same project", async () => {
    vi.spyOn(BackendApi, "folderSave").mockImplementation(async (f: Folder) => f);
    const load = vi.spyOn(BackendApi, "treeLoad");
    await moveNode(ref("folder", "g"), ref("folder", "subsub"));
    expect(load).not.toHaveBeenCalled();
    expect(useTreeStore.getState().folders.find((f) => f.id === "g")?.parentId).toBe("subsub");
  });

  it("shows a failing save as an error toast and keeps the target as it was", async () => {
    vi.spyOn(BackendApi, "connectionSave").mockRejectedValue("Der Tresor ist gesperrt.");
    await moveNode(ref("connection", "c"), ref("tenant", "u"));
    expect(toastTexts()).toEqual(["error: Der Tresor ist gesperrt."]);
    expect(useTreeStore.getState().connections[0].tenantId).toBe("t");
    expect(useUiStore.getState().expanded).toEqual({});
  });
});
