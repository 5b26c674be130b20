import { ChevronRight, Folder, Pencil, Plus } from "lucide-react";
import { useMemo } from "react";
import { useShallow } from "zustand/react/shallow";
import { AppCommands } from "../../commands/appCommands";
import { Button } from "../../components/ui/button";
import { childFolders, connectionsIn, folderSubtree } from "../../lib/tree";
import { defaultTenantColor } from "../../navigator/NodeIcon";
import { useTreeStore } from "../../stores/treeStore";
import type { NodeRef } from "../../types/records";
import { ConnectionCards } from "./ConnectionCards";

export function NodeOverview({ node }: { node: NodeRef & { kind: "tenant" | "folder" } }) {
  const { tenants, folders, connections } = useTreeStore(
    useShallow(({ tenants, folders, connections }) => ({ tenants, folders, connections })),
  );
  const record =
    node.kind === "tenant"
      ? tenants.find((t) => t.id === node.id)
      : folders.find((f) => f.id === node.id);
  const tenantId = record && ("tenantId" in record ? record.tenantId : record.id);
  const folderId = node.kind === "folder" ? node.id : null;
  const count = useMemo(() => {
    if (node.kind === "tenant") return connections.filter((c) => c.tenantId === node.id).length;
    const subtree = folderSubtree(folders, node.id);
    return connections.filter((c) => c.folderId !== null && subtree.has(c.folderId)).length;
  }, [node, folders, connections]);
  if (!record || tenantId === undefined) return null;

  const kindLabel = node.kind === "tenant" ? "Projekt" : "Ordner";
  const color =
    node.kind === "tenant" && "color" in record ? record.color || defaultTenantColor : null;
  const subFolders = childFolders(folders, tenantId, folderId);
  const direct = connectionsIn(connections, tenantId, folderId);

  return (
    <div className="mx-auto flex w-full max-w-5xl flex-col gap-6 px-8 py-8">
      <div className="flex items-center gap-4">
        <div
          className="flex size-12 shrink-0 items-center justify-center rounded-xl bg-surface-2"
          style={color ? { background: `${color}22`, color } : undefined}
        >
          <Folder aria-hidden="true" className={color ? "size-6" : "size-6 text-fg-muted"} />
        </div>
        <div className="min-w-0 flex-1">
          <h1 className="truncate text-[20px] font-semibold text-fg">{record.name}</h1>
          <p className="text-[12.5px] text-fg-muted">
            {`${kindLabel} · ${count} ${count === 1 ? "Verbindung" : "Verbindungen"}`}
          </p>
        </div>
        <Button icon={<Pencil className="size-4" />} onClick={() => AppCommands.edit(node)}>
          Bearbeiten
        </Button>
        <Button
          variant="primary"
          icon={<Plus className="size-4" />}
          onClick={() => AppCommands.newConnection(node)}
        >
          Neue Verbindung
        </Button>
      </div>
      {record.notes !== "" && (
        <p className="select-text whitespace-pre-line text-[13px] text-fg-muted">{record.notes}</p>
      )}
      {subFolders.length > 0 && (
        <section>
          <h2 className="mb-2 text-[12px] font-semibold uppercase tracking-wider text-fg-subtle">
            Ordner
          </h2>
          <div className="flex flex-wrap gap-2">
            {subFolders.map((folder) => (
              <button
                key={folder.id}
                type="button"
                onClick={() => AppCommands.activate({ kind: "folder", id: folder.id })}
                className="flex h-8 items-center gap-1.5 rounded-lg bg-surface-2 px-3 text-[12.5px] text-fg shadow-[inset_0_0_0_1px_var(--color-line)] hover:bg-elevated"
              >
                <Folder aria-hidden="true" className="size-3.5 text-fg-muted" />
                {folder.name}
                <ChevronRight aria-hidden="true" className="size-3.5 text-fg-subtle" />
              </button>
            ))}
          </div>
        </section>
      )}
      <section>
        <h2 className="mb-2 text-[12px] font-semibold uppercase tracking-wider text-fg-subtle">
          Verbindungen
        </h2>
        {direct.length > 0 ? (
          <ConnectionCards connections={direct} />
        ) : (
          <p className="text-[12.5px] text-fg-subtle">{`Keine Verbindungen direkt in diesem ${kindLabel}.`}</p>
        )}
      </section>
    </div>
  );
}
