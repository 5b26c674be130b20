import { effectiveCredential } from "../commands/effectiveCredential";
import type { EffectiveCredential, Folder, Tenant } from "../types/records";
import { connectionDefaults } from "../lib/connectionDefaults";

export interface InheritPlace {
  tenantId: string;
  folderId: string | null;
}

// What a record at this place would inherit if it had no credential of its own.
export function inheritedCredential(
  place: InheritPlace,
  folders: readonly Folder[],
  tenants: readonly Tenant[],
): EffectiveCredential {
  return effectiveCredential(
    { ...connectionDefaults, tenantId: place.tenantId, folderId: place.folderId },
    folders,
    tenants,
  );
}
