import type { Credential, Tenant } from "../types/records";
import { compareNames } from "./navigatorRows";

const isShared = (c: Credential) => !c.ownerConnectionId;

export function globalCredentialCount(credentials: readonly Credential[]): number {
  return credentials.filter((c) => isShared(c) && c.tenantId === null).length;
}

// Without a filter the global credentials; with one every shared credential that matches by
// name, user name or project ("Global" for none). Global ones first, then by name.
export function credentialsSectionList(
  credentials: readonly Credential[],
  tenants: readonly Tenant[],
  filter: string,
): Credential[] {
  const query = filter.trim().toLowerCase();
  const tenantName = new Map(tenants.map((t) => [t.id, t.name]));
  const projectOf = (c: Credential) =>
    c.tenantId === null ? "Global" : (tenantName.get(c.tenantId) ?? "");
  const listed = credentials.filter((c) => {
    if (!isShared(c)) return false;
    if (!query) return c.tenantId === null;
    return `${c.name} ${c.username} ${projectOf(c)}`.toLowerCase().includes(query);
  });
  return listed.sort(
    (a, b) =>
      Number(a.tenantId !== null) - Number(b.tenantId !== null) || compareNames(a.name, b.name),
  );
}
