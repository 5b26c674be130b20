import { Plus } from "lucide-react";
import { AppCommands } from "../commands/appCommands";
import { DialogFrame } from "../components/ui/dialogFrame";
import { ProtocolBadge } from "../components/ProtocolBadge";
import { protocolLabel, protocolOrder } from "../lib/protocols";
import { useUiStore } from "../stores/uiStore";
import type { DialogRecord } from "../types/dialogs";

export type NewConnectionRecord = Extract<DialogRecord, { type: "newConnection" }>;

// The protocol chooser; the choice replaces it by the editor of the new connection.
export function NewConnectionDialog({ record }: { record: NewConnectionRecord }) {
  const closeDialog = useUiStore((s) => s.closeDialog);
  return (
    <DialogFrame
      open
      onOpenChange={(open) => open || closeDialog()}
      width={460}
      icon={<Plus className="size-[18px]" />}
      title="Neue Verbindung"
      description="Welche Art von Verbindung?"
    >
      <div className="grid grid-cols-2 gap-2">
        {protocolOrder.map((protocol, index) => (
          <button
            key={protocol}
            type="button"
            data-autofocus={index === 0 ? true : undefined}
            onClick={() => AppCommands.newConnection(record.ref, protocol)}
            className="flex items-center gap-3 rounded-xl bg-app/50 p-2.5 text-left text-[13px] font-medium text-fg outline-none transition-colors hover:bg-hover focus-visible:shadow-[0_0_0_2px_var(--color-accent)]"
          >
            <ProtocolBadge protocol={protocol} size={32} />
            {protocolLabel[protocol]}
          </button>
        ))}
      </div>
    </DialogFrame>
  );
}
