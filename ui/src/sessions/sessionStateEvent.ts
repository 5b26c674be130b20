import { listenEvent, type Unlisten } from "../bridge/events";
import type { SessionState } from "../stores/sessionStore";

// The payload of "session://state", which the back end sends for each session it runs.
export interface SessionStatePayload {
  sessionId: string;
  state: SessionState;
  message: string | null;
}

// Calls `onState` with the states the back end reports for the one session id.
export function listenSessionState(
  sessionId: string,
  onState: (state: SessionState, message: string | undefined) => void,
): Promise<Unlisten> {
  return listenEvent<SessionStatePayload>("session://state", (event) => {
    const payload = event.payload;
    if (payload.sessionId === sessionId) onState(payload.state, payload.message ?? undefined);
  });
}
