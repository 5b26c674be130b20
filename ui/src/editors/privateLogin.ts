import { useTreeStore } from "../stores/treeStore";
import type { Credential } from "../types/records";

// A user name and password that belong to one connection alone.
export interface PrivateLoginState {
  username: string;
  // Typed or revealed; empty at the start.
  password: string;
  // The password field was focused, typed into or revealed.
  touched: boolean;
  privateId: string | null;
  hasSecret: boolean;
}

export function privateLoginFromCredential(
  credentialId: unknown,
  credentials: readonly Credential[],
): PrivateLoginState {
  const owned = credentials.find((c) => c.id === credentialId && c.ownerConnectionId);
  return {
    username: owned?.username ?? "",
    password: "",
    touched: false,
    privateId: owned?.id ?? null,
    hasSecret: owned?.hasSecret ?? false,
  };
}

// Stores the login as a credential owned by the connection; null when there is nothing to store.
export async function savePrivateLogin(
  state: PrivateLoginState,
  connectionId: string,
  name: string,
): Promise<string | null> {
  const username = state.username.trim();
  if (state.privateId === null && username === "" && state.password === "") return null;
  const keep = !state.touched || (state.password === "" && state.hasSecret);
  const saved = await useTreeStore.getState().saveCredential(
    {
      id: state.privateId ?? "",
      tenantId: null,
      ownerConnectionId: connectionId,
      name,
      username,
      kind: "password",
      hasSecret: false,
      hasPassphrase: false,
      notes: "",
    },
    keep ? null : state.password,
    null,
  );
  return saved.id;
}
