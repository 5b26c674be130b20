import { Pencil } from "lucide-react";
import { AppCommands } from "../commands/appCommands";
import { IconButton } from "../components/ui/iconButton";
import { ProtocolIcon } from "../components/ProtocolIcon";
import { connectionPath } from "../navigator/navigatorRows";
import { useTreeStore } from "../stores/treeStore";
import type { Connection } from "../types/records";

export function SessionHeader({ connection }: { connection: Connection }) {
  const tenants = useTreeStore((s) => s.tenants);
  const folders = useTreeStore((s) => s.folders);
  return (
    <div className="flex h-11 shrink-0 items-center gap-2.5 border-b border-line bg-surface px-4">
      <ProtocolIcon protocol={connection.protocol} />
      <span className="truncate text-[13px] font-semibold text-fg">{connection.name}</span>
      <span className="min-w-0 flex-1 truncate text-[12px] text-fg-muted">
        {connectionPath(connection, tenants, folders)}
      </span>
      <IconButton
        label="Eigenschaften (F2)"
        icon={<Pencil className="size-4" />}
        onClick={() => AppCommands.edit({ kind: "connection", id: connection.id })}
      />
    </div>
  );
}
