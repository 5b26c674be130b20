import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { VantorelIpc } from "../shell/ipc-global";
import type { Credential } from "../types/records";

const credential: Credential = {
  id: "c1",
  tenantId: null,
  name: "Root",
  username: "root",
  kind: "password",
  hasSecret: false,
  hasPassphrase: false,
  notes: "",
  ownerConnectionId: null,
};

// The shell's page side is read once at module load, so each test installs it and then imports.
async function desktopApi(invoke: VantorelIpc["invoke"]) {
  window.__VANTOREL_IPC__ = { invoke } as VantorelIpc;
  vi.resetModules();
  const [{ BackendApi }, { isDesktopApp }] = await Promise.all([
    import("./backendApi"),
    import("./shell"),
  ]);
  return { BackendApi, isDesktopApp };
}

describe("BackendApi in the desktop application", () => {
  const invoke = vi.fn();
  beforeEach(() => invoke.mockReset().mockResolvedValue(null));
  afterEach(() => {
    delete window.__VANTOREL_IPC__;
  });

  it("detects the shell", async () => {
    expect((await desktopApi(invoke)).isDesktopApp).toBe(true);
  });

  it("sends commands without arguments with no argument object at all", async () => {
    const { BackendApi } = await desktopApi(invoke);
    await BackendApi.treeLoad();
    await BackendApi.vaultStatus();
    expect(invoke.mock.calls).toEqual([["tree_load"], ["vault_status"]]);
  });

  it("sends a null passphrase when the caller gives none", async () => {
    const { BackendApi } = await desktopApi(invoke);
    await BackendApi.credentialSave(credential, "geheim");
    expect(invoke).toHaveBeenCalledWith("credential_save", {
      credential,
      secret: "geheim",
      passphrase: null,
    });
  });

  it.each([
    ["vaultSetup", ["pw123456", true], "vault_setup", { password: "pw123456", remember: true }],
    ["vaultUnlock", ["pw", false], "vault_unlock", { password: "pw", remember: false }],
    ["vaultSetRemember", [true], "vault_set_remember", { enabled: true }],
    [
      "vaultChangePassword",
      ["a", "b"],
      "vault_change_password",
      { oldPassword: "a", newPassword: "b" },
    ],
    ["tenantDelete", ["t1"], "tenant_delete", { id: "t1" }],
    ["folderDelete", ["f1"], "folder_delete", { id: "f1" }],
    ["connectionDelete", ["x1"], "connection_delete", { id: "x1" }],
    ["credentialReveal", ["c1"], "credential_reveal", { id: "c1" }],
    [
      "credentialCopyPrivate",
      ["c1", "x1"],
      "credential_copy_private",
      { id: "c1", ownerConnectionId: "x1" },
    ],
    ["backupCreate", [null], "backup_create", { dir: null }],
    ["backupInspect", ["/b.db"], "backup_inspect", { path: "/b.db" }],
    ["backupRestore", ["/b.db"], "backup_restore", { path: "/b.db" }],
    ["resolveCredential", ["x1"], "resolve_credential", { connectionId: "x1" }],
  ] as const)("%s sends %s", async (method, params, cmd, args) => {
    const { BackendApi } = await desktopApi(invoke);
    await (BackendApi[method] as (...p: unknown[]) => Promise<unknown>)(...params);
    expect(invoke).toHaveBeenCalledWith(cmd, args);
  });

  it("passes the back end's reply and its error text through unchanged", async () => {
    const { BackendApi } = await desktopApi(invoke);
    invoke.mockResolvedValueOnce(true).mockRejectedValueOnce("Der Tresor ist gesperrt.");
    await expect(BackendApi.vaultUnlockRemembered()).resolves.toBe(true);
    await expect(BackendApi.treeLoad()).rejects.toBe("Der Tresor ist gesperrt.");
  });
});
