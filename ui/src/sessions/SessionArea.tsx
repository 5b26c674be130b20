import { useShallow } from "zustand/react/shallow";
import { useSessionStore } from "../stores/sessionStore";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import { FullscreenStrip } from "./FullscreenStrip";
import { SessionHeader } from "./SessionHeader";
import { SessionHost } from "./SessionHost";
import { SessionOverview } from "./overview/SessionOverview";
import { SessionTabs } from "./SessionTabs";

export function SessionArea() {
  const selected = useUiStore((s) => s.selected);
  const fullscreen = useUiStore((s) => s.fullscreen);
  const records = useSessionStore(useShallow((s) => Object.values(s.sessions)));
  const hasTabs = useSessionStore((s) => s.order.length > 0);
  const selectedConnection = useTreeStore((s) =>
    selected?.kind === "connection" ? s.connections.find((c) => c.id === selected.id) : undefined,
  );
  const shownId =
    selectedConnection && records.some((r) => r.connectionId === selectedConnection.id)
      ? selectedConnection.id
      : null;
  const shown = shownId ? selectedConnection : undefined;

  return (
    <main data-session-area className="relative flex min-w-0 flex-1 flex-col">
      {fullscreen ? (
        <FullscreenStrip shown={shown} />
      ) : hasTabs ? (
        <SessionTabs selected={selectedConnection} shownId={shownId} />
      ) : (
        selectedConnection && <SessionHeader connection={selectedConnection} />
      )}
      <div className="relative min-h-0 flex-1">
        {records.map((record) => (
          <SessionHost key={record.id} record={record} visible={record.connectionId === shownId} />
        ))}
        {!shownId && (
          <div className="absolute inset-0 overflow-y-auto">
            <SessionOverview selected={selected} />
          </div>
        )}
      </div>
    </main>
  );
}
