import { errorText } from "../bridge/errorText";
import { folderSubtree } from "../lib/tree";
import { notify } from "../stores/toastStore";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import type { NodeRef } from "../types/records";

export const folderIntoItselfText = "Ein Ordner kann nicht in sich selbst verschoben werden.";

// Moves a dragged folder or connection onto a project or folder; the target opens afterwards.
export async function moveNode(dragged: NodeRef, target: NodeRef): Promise<void> {
  const tree = useTreeStore.getState();
  const targetFolder =
    target.kind === "folder" ? tree.folders.find((f) => f.id === target.id) : undefined;
  const tenantId = target.kind === "tenant" ? target.id : targetFolder?.tenantId;
  if (tenantId === undefined || !tree.tenants.some((t) => t.id === tenantId)) return;
  const folderId = targetFolder?.id ?? null;
  try {
    if (dragged.kind === "connection") {
      const connection = tree.connections.find((c) => c.id === dragged.id);
      if (!connection || (connection.tenantId === tenantId && connection.folderId === folderId))
        return;
      await tree.saveConnection({ ...connection, tenantId, folderId });
    } else if (dragged.kind === "folder") {
      const folder = tree.folders.find((f) => f.id === dragged.id);
      if (!folder || target.id === folder.id) return;
      if (folderId !== null && folderSubtree(tree.folders, folder.id).has(folderId)) {
        notify.error(folderIntoItselfText);
        return;
      }
      await tree.saveFolder({ ...folder, tenantId, parentId: folderId });
      // The back end moves the subtree and its connections along to the new project.
      if (folder.tenantId !== tenantId) await useTreeStore.getState().load();
    } else {
      return;
    }
    useUiStore.getState().toggleExpanded(target.id, true);
  } catch (error) {
    notify.error(errorText(error));
  }
}
