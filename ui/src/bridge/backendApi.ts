import type {
  Connection,
  Credential,
  EffectiveCredential,
  Folder,
  Tenant,
  Tree,
  VaultStatus,
} from "../types/records";
import { invokeCommand } from "./invokeCommand";

export interface BackupSummary {
  tenants: number;
  folders: number;
  connections: number;
  credentials: number;
  modified: number | null;
}

// The inventory, vault and backup commands by name; every method returns invokeCommand's promise.
export const BackendApi = {
  vaultStatus: () => invokeCommand<VaultStatus>("vault_status"),
  vaultSetup: (password: string, remember: boolean) =>
    invokeCommand<null>("vault_setup", { password, remember }),
  vaultUnlock: (password: string, remember: boolean) =>
    invokeCommand<null>("vault_unlock", { password, remember }),
  vaultUnlockRemembered: () => invokeCommand<boolean>("vault_unlock_remembered"),
  vaultLock: () => invokeCommand<null>("vault_lock"),
  vaultSetRemember: (enabled: boolean) => invokeCommand<null>("vault_set_remember", { enabled }),
  vaultChangePassword: (oldPassword: string, newPassword: string) =>
    invokeCommand<null>("vault_change_password", { oldPassword, newPassword }),

  treeLoad: () => invokeCommand<Tree>("tree_load"),
  tenantSave: (tenant: Tenant) => invokeCommand<Tenant>("tenant_save", { tenant }),
  tenantDelete: (id: string) => invokeCommand<null>("tenant_delete", { id }),
  folderSave: (folder: Folder) => invokeCommand<Folder>("folder_save", { folder }),
  folderDelete: (id: string) => invokeCommand<null>("folder_delete", { id }),
  connectionSave: (connection: Connection) =>
    invokeCommand<Connection>("connection_save", { connection }),
  connectionDelete: (id: string) => invokeCommand<null>("connection_delete", { id }),
  credentialSave: (credential: Credential, secret: string | null, passphrase?: string | null) =>
    invokeCommand<Credential>("credential_save", {
      credential,
      secret,
      passphrase: passphrase ?? null,
    }),
  credentialDelete: (id: string) => invokeCommand<null>("credential_delete", { id }),
  credentialReveal: (id: string) => invokeCommand<string>("credential_reveal", { id }),
  credentialCopyPrivate: (id: string, ownerConnectionId: string) =>
    invokeCommand<Credential>("credential_copy_private", { id, ownerConnectionId }),

  backupCreate: (dir: string | null) => invokeCommand<string>("backup_create", { dir }),
  backupInspect: (path: string) => invokeCommand<BackupSummary>("backup_inspect", { path }),
  backupRestore: (path: string) => invokeCommand<string | null>("backup_restore", { path }),
  backupRestoreNotice: () => invokeCommand<string | null>("backup_restore_notice", {}),

  resolveCredential: (connectionId: string) =>
    invokeCommand<EffectiveCredential>("resolve_credential", { connectionId }),
};
