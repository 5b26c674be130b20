import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import type { NodeRef } from "../types/records";

// The project of the reference, or the global credentials when there is none.
function credentialsTenant(ref: NodeRef | null): string | null {
  if (!ref) return null;
  const { tenants, folders, connections } = useTreeStore.getState();
  if (ref.kind === "tenant") return tenants.some((t) => t.id === ref.id) ? ref.id : null;
  const list = ref.kind === "folder" ? folders : connections;
  return list.find((node) => node.id === ref.id)?.tenantId ?? null;
}

export function openCredentialsManager(ref: NodeRef | null): void {
  useUiStore.getState().openDialog({ type: "credentials", tenantId: credentialsTenant(ref) });
}
