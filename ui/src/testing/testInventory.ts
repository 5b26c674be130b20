// Record builders and store reset for the front end's tests; not used by the program.
import { connectionDefaults } from "../lib/connectionDefaults";
import { useSessionStore } from "../stores/sessionStore";
import { useToastStore } from "../stores/toastStore";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import type { Connection, Credential, Folder, Tenant, Tree } from "../types/records";

export function tenant(id: string, fields: Partial<Tenant> = {}): Tenant {
  return { id, name: id, color: null, notes: "", credentialId: null, sort: 0, ...fields };
}

export function folder(
  id: string,
  tenantId: string,
  parentId: string | null,
  fields: Partial<Folder> = {},
): Folder {
  return { id, tenantId, parentId, name: id, notes: "", credentialId: null, sort: 0, ...fields };
}

export function connection(
  id: string,
  tenantId: string,
  folderId: string | null,
  fields: Partial<Connection> = {},
): Connection {
  return {
    ...connectionDefaults,
    id,
    tenantId,
    folderId,
    name: id,
    host: `${id}.example`,
    ...fields,
  };
}

export function credential(id: string, fields: Partial<Credential> = {}): Credential {
  return {
    id,
    tenantId: null,
    name: id,
    username: "admin",
    kind: "password",
    hasSecret: true,
    hasPassphrase: false,
    notes: "",
    ownerConnectionId: null,
    ...fields,
  };
}

const initial = {
  ui: useUiStore.getState(),
  tree: useTreeStore.getState(),
  sessions: useSessionStore.getState(),
  toasts: useToastStore.getState(),
};

// Every store back to its first state, with `tree` loaded when given.
export function resetStores(tree?: Partial<Tree>): void {
  useUiStore.setState(initial.ui, true);
  useTreeStore.setState(initial.tree, true);
  useSessionStore.setState(initial.sessions, true);
  useToastStore.setState(initial.toasts, true);
  if (tree)
    useTreeStore.setState({
      tenants: [],
      folders: [],
      connections: [],
      credentials: [],
      ...tree,
      loaded: true,
    });
}

export const toastTexts = () =>
  useToastStore.getState().toasts.map((t) => `${t.kind}: ${t.message}`);
