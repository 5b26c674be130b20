import type { Connection, Credential, Folder, LoginOverride, Tenant } from "../types/records";
import { effectiveCredential } from "./effectiveCredential";

export const passphraseErrorMarkers = [
  "mit einer Passphrase geschützt",
  "Passphrase für den privaten Schlüssel ist falsch",
] as const;

export function isPassphraseError(text: string | undefined): boolean {
  return text !== undefined && passphraseErrorMarkers.some((marker) => text.includes(marker));
}

export interface LoginLists {
  tenants: readonly Tenant[];
  folders: readonly Folder[];
  credentials: readonly Credential[];
  logins: Readonly<Record<string, LoginOverride>>;
}

// VNC and web ask their own questions once connected, so only these protocols prompt up front.
const promptingProtocols = new Set(["ssh", "sftp", "rdp"]);

export function needsLoginPrompt(connection: Connection, lists: LoginLists): boolean {
  if (!promptingProtocols.has(connection.protocol)) return false;
  if (lists.logins[connection.id]) return false;
  const { credentialId } = effectiveCredential(connection, lists.folders, lists.tenants);
  const credential = lists.credentials.find((c) => c.id === credentialId);
  return !credential || !credential.hasSecret || credential.username === "";
}
