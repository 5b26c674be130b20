import type { Connection, Folder, Tenant } from "../types/records";

interface Sortable {
  name: string;
  sort: number;
}

const collator = new Intl.Collator("de", { numeric: true, sensitivity: "base" });

export function compareNodes(a: Sortable, b: Sortable): number {
  return a.sort - b.sort || collator.compare(a.name, b.name);
}

export function sortedTenants(tenants: readonly Tenant[]): Tenant[] {
  return [...tenants].sort(compareNodes);
}

export function childFolders(
  folders: readonly Folder[],
  tenantId: string,
  parentId: string | null,
): Folder[] {
  return folders
    .filter((f) => f.tenantId === tenantId && f.parentId === parentId)
    .sort(compareNodes);
}

export function connectionsIn(
  connections: readonly Connection[],
  tenantId: string,
  folderId: string | null,
): Connection[] {
  return connections
    .filter((c) => c.tenantId === tenantId && c.folderId === folderId)
    .sort(compareNodes);
}

// Top level first; a dangling or cyclic parent chain ends the path instead of looping.
export function folderPath(folders: readonly Folder[], folderId: string | null): Folder[] {
  const byId = new Map(folders.map((f) => [f.id, f]));
  const path: Folder[] = [];
  const seen = new Set<string>();
  for (let id = folderId; id !== null && !seen.has(id);) {
    const folder = byId.get(id);
    if (!folder) break;
    seen.add(id);
    path.unshift(folder);
    id = folder.parentId;
  }
  return path;
}

export function folderSubtree(folders: readonly Folder[], folderId: string): Set<string> {
  const subtree = new Set([folderId]);
  for (let grew = true; grew;) {
    grew = false;
    for (const f of folders) {
      if (f.parentId !== null && subtree.has(f.parentId) && !subtree.has(f.id)) {
        subtree.add(f.id);
        grew = true;
      }
    }
  }
  return subtree;
}

// A record saved again keeps its place in the list.
export function upsertById<T extends { id: string }>(list: readonly T[], record: T): T[] {
  const index = list.findIndex((item) => item.id === record.id);
  if (index < 0) return [...list, record];
  return list.map((item, i) => (i === index ? record : item));
}
