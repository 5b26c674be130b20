import { create } from "zustand";
import { BackendApi } from "../bridge/backendApi";
import { upsertById } from "../lib/tree";
import type { Connection, Credential, Folder, Tenant } from "../types/records";

export interface TreeState {
  tenants: Tenant[];
  folders: Folder[];
  connections: Connection[];
  credentials: Credential[];
  loaded: boolean;

  load: () => Promise<void>;
  saveTenant: (tenant: Tenant) => Promise<Tenant>;
  deleteTenant: (id: string) => Promise<void>;
  saveFolder: (folder: Folder) => Promise<Folder>;
  deleteFolder: (id: string) => Promise<void>;
  saveConnection: (connection: Connection) => Promise<Connection>;
  deleteConnection: (id: string) => Promise<void>;
  // A null secret or passphrase keeps what is stored.
  saveCredential: (
    credential: Credential,
    secret: string | null,
    passphrase?: string | null,
  ) => Promise<Credential>;
  deleteCredential: (id: string) => Promise<void>;
}

// A user-timing mark the moment the page asks for the inventory, so the time from the request to
// the navigator's paint can be measured in the running program.
export const inventoryRequestedMark = "vantorel:inventory-requested";

// Failures reject with the back end's text and leave the lists as they were. The reloading
// deletes reload because the back end removes more than the named record.
export const useTreeStore = create<TreeState>()((set, get) => ({
  tenants: [],
  folders: [],
  connections: [],
  credentials: [],
  loaded: false,

  load: async () => {
    performance.mark(inventoryRequestedMark);
    const tree = await BackendApi.treeLoad();
    set({ ...tree, loaded: true });
  },
  saveTenant: async (tenant) => {
    const saved = await BackendApi.tenantSave(tenant);
    set((s) => ({ tenants: upsertById(s.tenants, saved) }));
    return saved;
  },
  deleteTenant: async (id) => {
    await BackendApi.tenantDelete(id);
    await get().load();
  },
  saveFolder: async (folder) => {
    const saved = await BackendApi.folderSave(folder);
    set((s) => ({ folders: upsertById(s.folders, saved) }));
    return saved;
  },
  deleteFolder: async (id) => {
    await BackendApi.folderDelete(id);
    await get().load();
  },
  saveConnection: async (connection) => {
    const saved = await BackendApi.connectionSave(connection);
    set((s) => ({ connections: upsertById(s.connections, saved) }));
    return saved;
  },
  deleteConnection: async (id) => {
    await BackendApi.connectionDelete(id);
    set((s) => ({
      connections: s.connections.filter((c) => c.id !== id),
      credentials: s.credentials.filter((c) => c.ownerConnectionId !== id),
    }));
  },
  saveCredential: async (credential, secret, passphrase = null) => {
    const saved = await BackendApi.credentialSave(credential, secret, passphrase);
    set((s) => ({ credentials: upsertById(s.credentials, saved) }));
    return saved;
  },
  deleteCredential: async (id) => {
    await BackendApi.credentialDelete(id);
    await get().load();
  },
}));
