import type { Credential, CredentialKind } from "../types/records";
import type { SecretValue } from "./SecretInput";

export interface CredentialInputs {
  // The kind the credential had when the editor opened; null for a new one.
  storedKind: CredentialKind | null;
  kind: CredentialKind;
  hasSecret: boolean;
  password: SecretValue;
  key: SecretValue;
  passphrase: SecretValue;
}

// null keeps the stored value, "" removes it, any other text replaces it.
export function secretToSend(inputs: CredentialInputs): string | null {
  const field = inputs.kind === "key" ? inputs.key : inputs.password;
  if (!field.touched) return null;
  if (field.text === "" && inputs.hasSecret && inputs.kind === inputs.storedKind) return null;
  return field.text;
}

export function passphraseToSend(inputs: CredentialInputs): string | null {
  return inputs.kind === "key" && inputs.passphrase.touched ? inputs.passphrase.text : null;
}

export function newCredential(tenantId: string | null): Credential {
  return {
    id: "",
    tenantId,
    name: "",
    username: "",
    kind: "password",
    hasSecret: false,
    hasPassphrase: false,
    notes: "",
    ownerConnectionId: null,
  };
}
