import { KeyRound, RefreshCw, TriangleAlert, Unplug, X } from "lucide-react";
import { useEffect, useRef } from "react";
import { AppCommands } from "../commands/appCommands";
import { isPassphraseError } from "../commands/loginPrompt";
import { Button } from "../components/ui/button";
import { protocolHasLogin } from "../lib/protocols";
import type { SessionRecord } from "../stores/sessionStore";
import type { Connection } from "../types/records";
import { useSessionFocus } from "./useSessionFocus";

export function SessionEndOverlay({
  session,
  connection,
  visible,
}: {
  session: SessionRecord;
  connection: Connection;
  visible: boolean;
}) {
  const actions = useRef<HTMLDivElement>(null);
  // An ended tab's keys go to its first action, "Neu verbinden".
  useSessionFocus(
    connection.id,
    { take: () => actions.current?.querySelector("button")?.focus({ preventScroll: true }) },
    true,
    visible,
  );
  const failed = session.state === "error";
  const error = session.error;
  // A wrong or missing key passphrase can only be fixed by asking for it.
  useEffect(() => {
    if (failed && isPassphraseError(error)) AppCommands.promptLogin(connection.id, error);
  }, [failed, error, connection.id]);
  const offersLogin =
    failed && protocolHasLogin[connection.protocol] && connection.protocol !== "web";
  return (
    <div className="absolute inset-0 z-10 flex animate-fade-in items-center justify-center bg-app/70 backdrop-blur-sm">
      <div className="flex w-full max-w-md flex-col items-center gap-3 rounded-2xl bg-surface-2 p-6 text-center shadow-dialog">
        {failed ? (
          <TriangleAlert aria-hidden="true" className="size-7 text-danger" />
        ) : (
          <Unplug aria-hidden="true" className="size-7 text-fg-subtle" />
        )}
        <h2 className="text-[15px] font-semibold text-fg">
          {failed ? "Verbindung fehlgeschlagen" : "Verbindung getrennt"}
        </h2>
        {error && (
          <p className="select-text whitespace-pre-wrap text-[12.5px] text-fg-muted">{error}</p>
        )}
        <div ref={actions} className="mt-2 flex flex-wrap justify-center gap-2">
          <Button
            variant="primary"
            icon={<RefreshCw className="size-4" />}
            onClick={() => AppCommands.reconnect(connection.id)}
          >
            Neu verbinden
          </Button>
          {offersLogin && (
            <Button
              icon={<KeyRound className="size-4" />}
              onClick={() => AppCommands.promptLogin(connection.id, error)}
            >
              Anmeldedaten…
            </Button>
          )}
          <Button
            variant="ghost"
            icon={<X className="size-4" />}
            onClick={() => AppCommands.disconnect(connection.id)}
          >
            Schließen
          </Button>
        </div>
      </div>
    </div>
  );
}
