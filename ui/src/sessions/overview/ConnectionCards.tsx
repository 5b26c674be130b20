import { Plug } from "lucide-react";
import { useEffect, useRef, type MouseEvent } from "react";
import { AppCommands } from "../../commands/appCommands";
import { IconButton } from "../../components/ui/iconButton";
import { StateDot } from "../../components/StateDot";
import { ProtocolBadge } from "../../components/ProtocolBadge";
import { protocolLabel } from "../../lib/protocols";
import { useSessionStore } from "../../stores/sessionStore";
import type { Connection } from "../../types/records";

// Selecting a connection replaces the overview that holds the card, so a click waits for a
// possible second one; otherwise a double click could never reach the card.
const doubleClickMs = 250;

function ConnectionCard({ connection }: { connection: Connection }) {
  const state = useSessionStore((s) => s.sessions[connection.id]?.state);
  const pending = useRef<number | undefined>(undefined);
  useEffect(() => () => window.clearTimeout(pending.current), []);
  const click = (event: MouseEvent) => {
    if (event.detail > 1) return;
    pending.current = window.setTimeout(
      () => AppCommands.activate({ kind: "connection", id: connection.id }),
      doubleClickMs,
    );
  };
  const doubleClick = () => {
    window.clearTimeout(pending.current);
    AppCommands.connect(connection.id);
  };
  return (
    <div
      onClick={click}
      onDoubleClick={doubleClick}
      className="group flex cursor-default items-center gap-3 rounded-xl bg-surface-2 p-3 shadow-[inset_0_0_0_1px_var(--color-line)] hover:bg-elevated"
    >
      <ProtocolBadge protocol={connection.protocol} size={34} />
      <div className="min-w-0 flex-1">
        <div className="flex items-center gap-1.5">
          <span className="truncate text-[13px] font-medium text-fg">{connection.name}</span>
          {state && <StateDot state={state} />}
        </div>
        <div className="truncate text-[11.5px] text-fg-subtle">
          {connection.host || protocolLabel[connection.protocol]}
        </div>
      </div>
      <span className="opacity-0 group-hover:opacity-100">
        <IconButton
          size="sm"
          label="Verbinden"
          icon={<Plug className="size-3.5" />}
          onClick={(e) => {
            e.stopPropagation();
            doubleClick();
          }}
          onDoubleClick={(e) => e.stopPropagation()}
        />
      </span>
    </div>
  );
}

export function ConnectionCards({ connections }: { connections: readonly Connection[] }) {
  return (
    <div className="grid grid-cols-[repeat(auto-fill,minmax(220px,1fr))] gap-2.5">
      {connections.map((connection) => (
        <ConnectionCard key={connection.id} connection={connection} />
      ))}
    </div>
  );
}
