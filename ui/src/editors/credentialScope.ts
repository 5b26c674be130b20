import type { Credential } from "../types/records";

// A credential that belongs to one connection alone; it is never offered for selection.
export function isPrivateCredential(id: unknown, credentials: readonly Credential[]): boolean {
  return typeof id === "string" && credentials.some((c) => c.id === id && c.ownerConnectionId);
}

export function isSharedCredential(credential: Credential): boolean {
  return !credential.ownerConnectionId;
}
