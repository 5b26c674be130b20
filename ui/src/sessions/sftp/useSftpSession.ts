import { useEffect, useState } from "react";
import { invokeCommand } from "../../bridge/invokeCommand";
import { isDesktopApp } from "../../bridge/shell";
import type { LocalPlaces } from "../../files/fileEntry";
import { useSessionStore, type SessionRecord } from "../../stores/sessionStore";
import type { Connection } from "../../types/records";
import {
  follow,
  newSessionId,
  openSession,
  reportState,
  type SessionStatePayload,
} from "../openSession";

// An SFTP session the server has let in, with this computer's places for the local pane.
export interface OpenSftp {
  sessionId: string;
  home: string;
  places: LocalPlaces;
}

// Opens one SFTP session for each session record (a reconnect opens again) and closes it with the
// view. It counts as connected once the local places are known too, so both panes can show.
export function useSftpSession(session: SessionRecord, connection: Connection): OpenSftp | null {
  const [open, setOpen] = useState<OpenSftp | null>(null);

  useEffect(() => {
    if (!isDesktopApp) {
      reportState(connection.id, "error", "SFTP ist nur in der Desktop-App verfügbar.");
      return;
    }
    const sessionId = newSessionId(session.id);
    setOpen(null);
    // The session reports its end (a lost server) the way the other kinds do.
    const ends = follow<SessionStatePayload>("session://state", ({ state, message }) => {
      if (state !== "connected") reportState(connection.id, state, message ?? undefined);
    });
    return openSession({
      sessionId,
      follows: [ends],
      open: () =>
        Promise.all([
          invokeCommand<{ home: string }>("sftp_open", {
            sessionId,
            connectionId: connection.id,
            login: useSessionStore.getState().logins[connection.id] ?? null,
          }),
          invokeCommand<LocalPlaces>("local_places"),
        ]),
      opened: ([opened, places]) => {
        setOpen({ sessionId, home: opened.home, places });
        reportState(connection.id, "connected");
      },
      failed: (text) => reportState(connection.id, "error", text),
      close: () => invokeCommand("sftp_close", { sessionId }),
    });
    // A new session of the store (reconnect) opens again; the connection's fields do not.
  }, [session.id]);

  return open;
}
