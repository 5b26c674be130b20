import { AppCommands } from "../commands/appCommands";
import { Button } from "../components/ui/button";
import { Spinner } from "../components/ui/spinner";
import { ProtocolBadge } from "../components/ProtocolBadge";
import type { Connection } from "../types/records";

export function ConnectingOverlay({ connection }: { connection: Connection }) {
  return (
    <div className="absolute inset-0 z-10 flex animate-fade-in flex-col items-center justify-center gap-4 bg-app">
      <ProtocolBadge protocol={connection.protocol} size={52} />
      <div className="flex items-center gap-2 text-[13px] text-fg-muted">
        <Spinner />
        <span>{`Verbindung zu ${connection.host || connection.name}…`}</span>
      </div>
      <Button size="sm" variant="ghost" onClick={() => AppCommands.disconnect(connection.id)}>
        Abbrechen
      </Button>
    </div>
  );
}
