import { Suspense, useEffect } from "react";
import { cx } from "../components/ui/cx";
import { useSessionStore, type SessionRecord } from "../stores/sessionStore";
import { useTreeStore } from "../stores/treeStore";
import { ConnectingOverlay } from "./ConnectingOverlay";
import { SessionEndOverlay } from "./SessionEndOverlay";
import { sessionViews } from "./sessionViews";

export const unavailableProtocolText = "Dieses Protokoll ist noch nicht verfügbar.";

// Hidden hosts stay mounted so their sessions keep running behind the shown one. The host is a flex
// column of the panel's own size, so a view's flexible block gets exactly the panel and nothing that a
// view draws can make the page taller.
export function SessionHost({ record, visible }: { record: SessionRecord; visible: boolean }) {
  const connection = useTreeStore((s) => s.connections.find((c) => c.id === record.connectionId));
  const View = sessionViews[record.protocol];
  useEffect(() => {
    if (!View)
      useSessionStore.getState().setState(record.connectionId, "error", unavailableProtocolText);
  }, [View, record.id, record.connectionId]);
  if (!connection) return null;
  const ended = record.state === "error" || record.state === "disconnected";
  return (
    <div
      aria-hidden={!visible}
      inert={!visible}
      data-session-host={record.connectionId}
      // Takes the keyboard while its view cannot yet, so that early keys reach no other tab.
      tabIndex={-1}
      className={cx(
        "absolute inset-0 flex flex-col overflow-hidden outline-none",
        !visible && "pointer-events-none invisible",
      )}
    >
      {View && (
        <Suspense fallback={<ConnectingOverlay connection={connection} />}>
          <View session={record} connection={connection} visible={visible} />
        </Suspense>
      )}
      {record.state === "connecting" && <ConnectingOverlay connection={connection} />}
      {ended && <SessionEndOverlay session={record} connection={connection} visible={visible} />}
    </div>
  );
}
