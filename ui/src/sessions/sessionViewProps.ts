import type { SessionRecord } from "../stores/sessionStore";
import type { Connection } from "../types/records";

// What the session area gives every protocol view.
export interface SessionViewProps {
  session: SessionRecord;
  connection: Connection;
  // This session is the one shown; hidden views stay mounted and keep running.
  visible: boolean;
}
