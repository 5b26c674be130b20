import type { Connection, Folder, NodeRef, Tenant } from "../types/records";

// Where new folders and connections go; a null folder is the project's top level.
export interface ItemPlace {
  tenantId: string;
  folderId: string | null;
}

export interface PlaceLists {
  tenants: readonly Tenant[];
  folders: readonly Folder[];
  connections: readonly Connection[];
}

export function newItemPlace(lists: PlaceLists, ref: NodeRef | null): ItemPlace | null {
  if (!ref) {
    const first = lists.tenants[0];
    return first ? { tenantId: first.id, folderId: null } : null;
  }
  switch (ref.kind) {
    case "tenant":
      return { tenantId: ref.id, folderId: null };
    case "folder": {
      const folder = lists.folders.find((f) => f.id === ref.id);
      return folder ? { tenantId: folder.tenantId, folderId: folder.id } : null;
    }
    case "connection": {
      const connection = lists.connections.find((c) => c.id === ref.id);
      return connection ? { tenantId: connection.tenantId, folderId: connection.folderId } : null;
    }
  }
}
