import { compareNodes, connectionPathLookup, folderPath, sortedTenants } from "../lib/tree";
import type { SessionRecord } from "../stores/sessionStore";
import type { Connection, Credential, Folder, NodeRef, Protocol, Tenant } from "../types/records";

export type NavigatorSection = "active" | "favorites" | "tree" | "search";

export type CredentialRowKind = { type: "folder"; tenantId: string } | { type: "item"; id: string };

export interface NavigatorRow {
  key: string;
  ref: NodeRef;
  // Connection rows only, for their icon.
  protocol?: Protocol;
  depth: number;
  label: string;
  sub?: string;
  expandable: boolean;
  expanded: boolean;
  section: NavigatorSection;
  cred?: CredentialRowKind;
}

export interface NavigatorInput {
  tenants: readonly Tenant[];
  folders: readonly Folder[];
  connections: readonly Connection[];
  credentials: readonly Credential[];
  loaded: boolean;
  expanded: Readonly<Record<string, boolean>>;
  filter: string;
  sessions: Readonly<Record<string, SessionRecord>>;
  // Connection ids in the order their sessions were first opened.
  order: readonly string[];
}

export const credentialsSectionKey = "__credentials";
export const credentialsGroupKey = (tenantId: string) => `creds:${tenantId}`;

// Projects and the global credentials start open, folders and credentials groups closed.
function isOpen(expanded: Readonly<Record<string, boolean>>, key: string, openByDefault: boolean) {
  return openByDefault ? expanded[key] !== false : expanded[key] === true;
}

export function isCredentialsSectionOpen(expanded: Readonly<Record<string, boolean>>): boolean {
  return isOpen(expanded, credentialsSectionKey, true);
}

// The key of the `expanded` map that a row's chevron toggles.
export function expansionKey(row: NavigatorRow): string {
  return row.cred?.type === "folder" ? credentialsGroupKey(row.cred.tenantId) : row.ref.id;
}

const collator = new Intl.Collator("de", { numeric: true, sensitivity: "base" });
export const compareNames = (a: string, b: string) => collator.compare(a, b);

// The project's name and the folder names down to the connection, joined with " / ".
export function connectionPath(
  connection: Connection,
  tenants: readonly Tenant[],
  folders: readonly Folder[],
): string {
  const tenant = tenants.find((t) => t.id === connection.tenantId);
  return [tenant?.name ?? "", ...folderPath(folders, connection.folderId).map((f) => f.name)].join(
    " / ",
  );
}

// Built once per connection list, so typing into the filter scans precomputed texts only.
const searchTexts = new WeakMap<readonly Connection[], string[]>();
export function searchTextsOf(connections: readonly Connection[]): string[] {
  let texts = searchTexts.get(connections);
  if (!texts) {
    texts = connections.map((c) => `${c.name} ${c.host} ${c.notes}`.toLowerCase());
    searchTexts.set(connections, texts);
  }
  return texts;
}

function groupBy<T>(items: readonly T[], key: (item: T) => string): Map<string, T[]> {
  const groups = new Map<string, T[]>();
  for (const item of items) {
    const k = key(item);
    const group = groups.get(k);
    if (group) group.push(item);
    else groups.set(k, [item]);
  }
  return groups;
}

const place = (tenantId: string, parentId: string | null) => `${tenantId}/${parentId ?? ""}`;

function connectionRow(
  section: NavigatorSection,
  connection: Connection,
  path: (c: Connection) => string,
): NavigatorRow {
  return {
    key: `${section}:${connection.id}`,
    ref: { kind: "connection", id: connection.id },
    protocol: connection.protocol,
    depth: 0,
    label: connection.name,
    sub: path(connection),
    expandable: false,
    expanded: false,
    section,
  };
}

export function buildNavigatorRows(input: NavigatorInput): NavigatorRow[] {
  if (!input.loaded) return [];
  const { tenants, folders, connections, expanded } = input;
  const path = connectionPathLookup(tenants, folders);
  const filter = input.filter.trim().toLowerCase();
  if (filter) {
    const texts = searchTextsOf(connections);
    const hits: Connection[] = [];
    for (let i = 0; i < texts.length; i++) if (texts[i].includes(filter)) hits.push(connections[i]);
    return hits
      .sort((a, b) => compareNames(a.name, b.name))
      .map((c) => connectionRow("search", c, path));
  }

  const rows: NavigatorRow[] = [];
  if (input.order.length > 0) {
    const live = new Map<string, Connection>();
    for (const c of connections) if (input.sessions[c.id]) live.set(c.id, c);
    for (const id of input.order) {
      const connection = live.get(id);
      if (connection) rows.push(connectionRow("active", connection, path));
    }
  }
  const favorites = connections
    .filter((c) => c.favorite)
    .sort((a, b) => compareNames(a.name, b.name));
  for (const c of favorites) rows.push(connectionRow("favorites", c, path));

  // One pass over the connections keeps the lists of open places only, and of the others just
  // whether a folder holds any, so a large collapsed inventory stays cheap; only the children of
  // open nodes are ever sorted.
  const foldersAt = groupBy(folders, (f) => place(f.tenantId, f.parentId));
  const connectionsAt = new Map<string, Connection[]>();
  const foldersWithConnections = new Set<string>();
  const tenantsWithContent = new Set<string>();
  for (const f of folders) tenantsWithContent.add(f.tenantId);
  for (const c of connections) {
    tenantsWithContent.add(c.tenantId);
    if (c.folderId !== null) {
      foldersWithConnections.add(c.folderId);
      if (!isOpen(expanded, c.folderId, false)) continue;
    } else if (!isOpen(expanded, c.tenantId, true)) continue;
    const key = place(c.tenantId, c.folderId);
    const list = connectionsAt.get(key);
    if (list) list.push(c);
    else connectionsAt.set(key, [c]);
  }
  const credentialsOf = groupBy(
    input.credentials.filter((c) => c.tenantId !== null),
    (c) => c.tenantId ?? "",
  );

  const addChildren = (tenantId: string, parentId: string | null, depth: number) => {
    const credentials = parentId === null ? credentialsOf.get(tenantId) : undefined;
    if (credentials) {
      const key = credentialsGroupKey(tenantId);
      const open = isOpen(expanded, key, false);
      rows.push({
        key: `tree:creds:${tenantId}`,
        ref: { kind: "tenant", id: tenantId },
        depth,
        label: "Credentials",
        sub: String(credentials.length),
        expandable: true,
        expanded: open,
        section: "tree",
        cred: { type: "folder", tenantId },
      });
      if (open)
        for (const c of [...credentials].sort((a, b) => compareNames(a.name, b.name)))
          rows.push({
            key: `tree:cred:${c.id}`,
            ref: { kind: "tenant", id: tenantId },
            depth: depth + 1,
            label: c.name,
            sub: c.username || undefined,
            expandable: false,
            expanded: false,
            section: "tree",
            cred: { type: "item", id: c.id },
          });
    }
    for (const folder of [...(foldersAt.get(place(tenantId, parentId)) ?? [])].sort(compareNodes)) {
      const here = place(tenantId, folder.id);
      const expandable = foldersAt.has(here) || foldersWithConnections.has(folder.id);
      const open = isOpen(expanded, folder.id, false);
      rows.push({
        key: `tree:${folder.id}`,
        ref: { kind: "folder", id: folder.id },
        depth,
        label: folder.name,
        expandable,
        expanded: open,
        section: "tree",
      });
      if (open) addChildren(tenantId, folder.id, depth + 1);
    }
    for (const c of [...(connectionsAt.get(place(tenantId, parentId)) ?? [])].sort(compareNodes))
      rows.push({
        key: `tree:${c.id}`,
        ref: { kind: "connection", id: c.id },
        protocol: c.protocol,
        depth,
        label: c.name,
        expandable: false,
        expanded: false,
        section: "tree",
      });
  };

  for (const tenant of sortedTenants(tenants)) {
    const open = isOpen(expanded, tenant.id, true);
    rows.push({
      key: `tree:${tenant.id}`,
      ref: { kind: "tenant", id: tenant.id },
      depth: 0,
      label: tenant.name,
      expandable: tenantsWithContent.has(tenant.id),
      expanded: open,
      section: "tree",
    });
    if (open) addChildren(tenant.id, null, 1);
  }
  return rows;
}
