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

// A connection's path: the project's name and the folder names down to it, joined with " / ".
// Each folder's chain is walked once however many connections share it, and the lookup is kept
// per pair of lists, so that filtering does not rebuild it for every keystroke.
export type PathOf = (c: Connection) => string;
const pathLookups = new WeakMap<
  readonly Folder[],
  { tenants: readonly Tenant[]; pathOf: PathOf }
>();
export function connectionPathLookup(
  tenants: readonly Tenant[],
  folders: readonly Folder[],
): PathOf {
  const cached = pathLookups.get(folders);
  if (cached?.tenants === tenants) return cached.pathOf;
  const pathOf = newPathLookup(tenants, folders);
  pathLookups.set(folders, { tenants, pathOf });
  return pathOf;
}

function newPathLookup(tenants: readonly Tenant[], folders: readonly Folder[]): PathOf {
  const tenantNames = new Map(tenants.map((t) => [t.id, t.name]));
  const folderById = new Map(folders.map((f) => [f.id, f]));
  const folderNames = new Map<string, string>();
  const namesOf = (folderId: string) => {
    let names = "";
    // Stops at an unknown id and at one met before, as folderPath does.
    const seen = new Set<string>();
    for (let id: string | null = folderId; id !== null && !seen.has(id);) {
      const folder = folderById.get(id);
      if (!folder) break;
      seen.add(id);
      names = ` / ${folder.name}${names}`;
      id = folder.parentId;
    }
    folderNames.set(folderId, names);
    return names;
  };
  return (c: Connection) =>
    (tenantNames.get(c.tenantId) ?? "") +
    (c.folderId === null ? "" : (folderNames.get(c.folderId) ?? namesOf(c.folderId)));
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
