import type { Connection, EffectiveCredential, Folder, Tenant } from "../types/records";

const none: EffectiveCredential = { credentialId: null, source: null, sourceName: null };

// The back end's inheritance rule: the connection's own, else the nearest folder's, else the
// project's. A dangling or cyclic parent chain ends the walk instead of looping.
export function effectiveCredential(
  connection: Connection,
  folders: readonly Folder[],
  tenants: readonly Tenant[],
): EffectiveCredential {
  if (connection.credentialId)
    return { credentialId: connection.credentialId, source: "connection", sourceName: null };
  const byId = new Map(folders.map((f) => [f.id, f]));
  const seen = new Set<string>();
  for (let id = connection.folderId; id !== null && !seen.has(id);) {
    const folder = byId.get(id);
    if (!folder) break;
    if (folder.credentialId)
      return { credentialId: folder.credentialId, source: "folder", sourceName: folder.name };
    seen.add(id);
    id = folder.parentId;
  }
  const tenant = tenants.find((t) => t.id === connection.tenantId);
  if (tenant?.credentialId)
    return { credentialId: tenant.credentialId, source: "tenant", sourceName: tenant.name };
  return none;
}
