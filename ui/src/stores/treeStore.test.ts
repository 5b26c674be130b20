import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Tenant } from "../types/records";

// Runs against the browser preview, a fresh demo inventory per test.
async function fresh() {
  vi.resetModules();
  const { useTreeStore } = await import("./treeStore");
  const { BackendApi } = await import("../bridge/backendApi");
  await useTreeStore.getState().load();
  return { store: useTreeStore, api: BackendApi };
}

let ctx: Awaited<ReturnType<typeof fresh>>;
beforeEach(async () => {
  ctx = await fresh();
});
const state = () => ctx.store.getState();

describe("TreeStore", () => {
  it("loads the four lists and marks itself loaded", () => {
    expect(state().loaded).toBe(true);
    expect(
      [state().tenants, state().folders, state().connections, state().credentials].map(
        (l) => l.length,
      ),
    ).toEqual([2, 2, 8, 1]);
  });

  it("appends a new record with the id the back end gave it and replaces it in place later", async () => {
    const draft: Tenant = {
      id: "",
      name: "Aaa Neu",
      color: null,
      notes: "",
      credentialId: null,
      sort: 0,
    };
    const saved = await state().saveTenant(draft);
    expect(saved.id).not.toBe("");
    expect(state().tenants.at(-1)).toEqual(saved);
    await state().saveTenant({ ...state().tenants[0], name: "Umbenannt" });
    expect(state().tenants.map((t) => t.name)).toEqual([
      "Umbenannt",
      expect.any(String),
      "Aaa Neu",
    ]);
  });

  it("removes a deleted connection and its own credentials without reloading", async () => {
    const [target] = state().connections;
    const own = await ctx.api.credentialCopyPrivate(state().credentials[0].id, target.id);
    await state().load();
    expect(state().credentials).toContainEqual(own);
    const treeLoad = vi.spyOn(ctx.api, "treeLoad");
    await state().deleteConnection(target.id);
    expect(treeLoad).not.toHaveBeenCalled();
    expect(state().connections.map((c) => c.id)).not.toContain(target.id);
    expect(state().credentials.map((c) => c.id)).not.toContain(own.id);
  });

  it.each(["deleteTenant", "deleteFolder", "deleteCredential"] as const)(
    "%s reloads the whole tree",
    async (op) => {
      const treeLoad = vi.spyOn(ctx.api, "treeLoad");
      const id = {
        deleteTenant: state().tenants[0].id,
        deleteFolder: state().folders[0].id,
        deleteCredential: state().credentials[0].id,
      }[op];
      await state()[op](id);
      expect(treeLoad).toHaveBeenCalledTimes(1);
    },
  );

  it("deleting a project reloads what the back end removed along with it", async () => {
    await state().deleteTenant(state().tenants[0].id);
    expect(state().folders).toEqual([]);
    expect(state().connections).toHaveLength(2);
  });

  it("rejects with the back end's text and leaves the lists as they were", async () => {
    const before = state();
    vi.spyOn(ctx.api, "connectionSave").mockRejectedValueOnce("Der Tresor ist gesperrt.");
    await expect(state().saveConnection(state().connections[0])).rejects.toBe(
      "Der Tresor ist gesperrt.",
    );
    vi.spyOn(ctx.api, "tenantDelete").mockRejectedValueOnce("Nicht gefunden: Projekt x");
    await expect(state().deleteTenant("x")).rejects.toBe("Nicht gefunden: Projekt x");
    expect(state().connections).toBe(before.connections);
    expect(state().tenants).toBe(before.tenants);
  });

  it("keeps the old lists when the reload after a delete fails", async () => {
    const before = state().folders;
    vi.spyOn(ctx.api, "treeLoad").mockRejectedValueOnce("Datenbankfehler: voll");
    await expect(state().deleteFolder(before[0].id)).rejects.toBe("Datenbankfehler: voll");
    expect(state().folders).toBe(before);
  });

  it("passes a null passphrase when the caller gives none", async () => {
    const save = vi.spyOn(ctx.api, "credentialSave");
    await state().saveCredential(state().credentials[0], null);
    expect(save).toHaveBeenCalledWith(state().credentials[0], null, null);
  });
});
