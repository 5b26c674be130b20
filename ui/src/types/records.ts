// JSON forms of the back end's inventory records and vault replies.

export const protocols = ["ssh", "sftp", "rdp", "vnc", "telnet", "serial", "web"] as const;
export type Protocol = (typeof protocols)[number];

export type CredentialKind = "password" | "key";
export type CredentialSource = "connection" | "folder" | "tenant";

export type SettingsMap = Record<string, unknown>;

export interface Tenant {
  id: string;
  name: string;
  color: string | null;
  notes: string;
  credentialId: string | null;
  sort: number;
}

export interface Folder {
  id: string;
  tenantId: string;
  parentId: string | null;
  name: string;
  notes: string;
  credentialId: string | null;
  sort: number;
}

export interface Connection {
  id: string;
  tenantId: string;
  folderId: string | null;
  name: string;
  protocol: Protocol;
  host: string;
  port: number | null;
  credentialId: string | null;
  settings: SettingsMap;
  notes: string;
  favorite: boolean;
  sort: number;
}

export interface Credential {
  id: string;
  tenantId: string | null;
  name: string;
  username: string;
  kind: CredentialKind;
  hasSecret: boolean;
  hasPassphrase: boolean;
  notes: string;
  ownerConnectionId: string | null;
}

export interface Tree {
  tenants: Tenant[];
  folders: Folder[];
  connections: Connection[];
  credentials: Credential[];
}

export interface EffectiveCredential {
  credentialId: string | null;
  source: CredentialSource | null;
  sourceName: string | null;
}

export interface VaultStatus {
  initialized: boolean;
  unlocked: boolean;
  remembered: boolean;
}

// A login typed for one session; kept in memory only.
export interface LoginOverride {
  username: string;
  password?: string;
  passphrase?: string;
}

export type NodeKind = "tenant" | "folder" | "connection";

export interface NodeRef {
  kind: NodeKind;
  id: string;
}
