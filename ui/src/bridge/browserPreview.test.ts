import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Connection, Credential, Folder, Tree } from "../types/records";

// A fresh module per test gives a fresh demo inventory, as a page reload does.
let invoke: (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;
beforeEach(async () => {
  vi.resetModules();
  invoke = (await import("./invokeCommand")).invokeCommand;
});

const load = () => invoke("tree_load") as Promise<Tree>;

describe("BrowserPreview", () => {
  it("answers the vault commands as an unlocked vault", async () => {
    await expect(invoke("vault_status")).resolves.toEqual({
      initialized: true,
      unlocked: true,
      remembered: false,
    });
    await expect(invoke("vault_unlock_remembered")).resolves.toBe(true);
    for (const cmd of [
      "vault_setup",
      "vault_unlock",
      "vault_lock",
      "vault_change_password",
      "vault_set_remember",
    ])
      await expect(invoke(cmd, {})).resolves.toBeNull();
  });

  it("holds the demo inventory", async () => {
    const tree = await load();
    const [first, second] = tree.tenants;
    expect(tree.tenants.map((t) => [t.color, t.sort])).toEqual([
      ["#7c93ff", 0],
      ["#3ccf91", 1],
    ]);
    expect(first.credentialId).toBe(tree.credentials[0].id);
    expect(tree.credentials).toMatchObject([
      {
        name: "Domänen-Admin",
        kind: "password",
        hasSecret: true,
        hasPassphrase: false,
        tenantId: first.id,
      },
    ]);
    expect(tree.folders.map((f) => [f.name, f.tenantId, f.parentId])).toEqual([
      ["Server", first.id, null],
      ["Netzwerk", first.id, null],
    ]);
    const [servers, network] = tree.folders;
    const where = (c: Connection) =>
      c.folderId === servers.id
        ? "Server"
        : c.folderId === network.id
          ? "Netzwerk"
          : c.tenantId === second.id
            ? "second"
            : "?";
    expect(tree.connections.map((c) => [where(c), c.protocol, c.port, c.favorite])).toEqual([
      ["Server", "rdp", 3389, true],
      ["Server", "rdp", 3389, false],
      ["Server", "ssh", 22, true],
      ["Server", "sftp", 22, false],
      ["Netzwerk", "telnet", 23, false],
      ["Netzwerk", "web", null, false],
      ["second", "vnc", 5900, false],
      ["second", "ssh", 22, false],
    ]);
    expect(tree.connections[2].host).toBe(tree.connections[3].host);
    expect(tree.connections[5].host).toMatch(/^https:\/\//);
    expect(new Set(tree.connections.map((c) => c.id)).size).toBe(8);
    for (const c of tree.connections)
      expect(c).toMatchObject({ settings: {}, notes: "", credentialId: null, sort: 0 });
  });

  it("hands out copies, so a caller cannot change the inventory behind its back", async () => {
    const tree = await load();
    tree.tenants[0].name = "verändert";
    tree.connections.pop();
    const again = await load();
    expect(again.tenants[0].name).not.toBe("verändert");
    expect(again.connections).toHaveLength(8);
  });

  it("appends a record without id under a new id and replaces it when saved again", async () => {
    const tree = await load();
    const draft: Connection = { ...tree.connections[0], id: "", name: "Neu" };
    const saved = (await invoke("connection_save", { connection: draft })) as Connection;
    expect(saved.id).toMatch(/^[0-9a-f-]{36}$/);
    expect((await load()).connections.at(-1)).toEqual(saved);
    await invoke("connection_save", { connection: { ...saved, name: "Umbenannt" } });
    const after = await load();
    expect(after.connections).toHaveLength(9);
    expect(after.connections.at(-1)?.name).toBe("Umbenannt");
  });

  it("deletes a folder with every folder and connection below it", async () => {
    const tree = await load();
    const servers = tree.folders[0];
    const sub = (await invoke("folder_save", {
      folder: { ...servers, id: "", parentId: servers.id, name: "Unterordner" },
    })) as Folder;
    const deeper = (await invoke("folder_save", {
      folder: { ...servers, id: "", parentId: sub.id, name: "Tiefer" },
    })) as Folder;
    await invoke("connection_save", {
      connection: { ...tree.connections[0], id: "", folderId: deeper.id },
    });
    await invoke("folder_delete", { id: servers.id });
    const after = await load();
    expect(after.folders.map((f) => f.name)).toEqual(["Netzwerk"]);
    expect(after.connections.map((c) => c.protocol)).toEqual(["telnet", "web", "vnc", "ssh"]);
  });

  it("deletes a project with its folders and connections but keeps its credentials", async () => {
    const tree = await load();
    await invoke("tenant_delete", { id: tree.tenants[0].id });
    const after = await load();
    expect(after.tenants).toHaveLength(1);
    expect(after.folders).toEqual([]);
    expect(after.connections.map((c) => c.protocol)).toEqual(["vnc", "ssh"]);
    expect(after.credentials).toHaveLength(1);
  });

  it("drops a connection's own credentials with the connection", async () => {
    const tree = await load();
    const [target, other] = tree.connections;
    const shared = tree.credentials[0];
    const own = (await invoke("credential_copy_private", {
      id: shared.id,
      ownerConnectionId: target.id,
    })) as Credential;
    const kept = (await invoke("credential_copy_private", {
      id: shared.id,
      ownerConnectionId: other.id,
    })) as Credential;
    expect(own).toMatchObject({ name: shared.name, ownerConnectionId: target.id });
    expect(own.id).not.toBe(shared.id);
    await invoke("connection_delete", { id: target.id });
    expect((await load()).credentials.map((c) => c.id)).toEqual([shared.id, kept.id]);
  });

  it("marks a credential as holding a secret only when one is passed", async () => {
    const base = (await load()).credentials[0];
    const plain = { ...base, id: "", hasSecret: false };
    const withSecret = await invoke("credential_save", {
      credential: plain,
      secret: "s",
      passphrase: null,
    });
    const without = await invoke("credential_save", {
      credential: plain,
      secret: null,
      passphrase: null,
    });
    expect(withSecret).toMatchObject({ hasSecret: true });
    expect(without).toMatchObject({ hasSecret: false });
    await invoke("credential_delete", { id: (without as Credential).id });
    expect((await load()).credentials).toHaveLength(2);
  });

  it("answers reveal and resolve with demo values", async () => {
    await expect(invoke("credential_reveal", { id: "x" })).resolves.toEqual(expect.any(String));
    await expect(invoke("resolve_credential", { connectionId: "x" })).resolves.toEqual({
      credentialId: null,
      source: null,
      sourceName: null,
    });
  });

  it("refuses what it cannot simulate", async () => {
    await expect(
      invoke("credential_copy_private", { id: "nope", ownerConnectionId: "x" }),
    ).rejects.toBe("Credential nicht gefunden");
    await expect(invoke("ssh_open", {})).rejects.toThrow(
      "Im Browser-Preview nicht verfügbar: ssh_open",
    );
  });
});
