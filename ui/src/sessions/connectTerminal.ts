import type { FitAddon } from "@xterm/addon-fit";
import type { Terminal } from "@xterm/xterm";
import type { ByteChannel } from "../bridge/byteChannel";
import { errorText } from "../bridge/errorText";
import { listenEvent } from "../bridge/events";
import { invokeCommand } from "../bridge/invokeCommand";
import { useSessionStore, type SessionState } from "../stores/sessionStore";
import type { Connection } from "../types/records";
import type { TerminalSize } from "./followTerminalSize";
import type { SessionStatePayload } from "./sessionStateEvent";

function openCommand(protocol: string): string {
  if (protocol === "ssh") return "ssh_open";
  if (protocol === "telnet") return "telnet_open";
  return "serial_open";
}

export interface TerminalLink {
  sessionId: string;
  connection: Connection;
  term: Terminal;
  fit: FitAddon;
  output: ByteChannel;
  size: TerminalSize;
}

// Opens the session once its state events are heard, reports its states and writes its end into the
// emulator; answers the close.
export function connectTerminal({
  sessionId,
  connection,
  term,
  fit,
  output,
  size,
}: TerminalLink): () => void {
  const setState = (state: SessionState, message?: string) =>
    useSessionStore.getState().setState(connection.id, state, message);
  let unmounted = false;
  let unlisten: (() => void) | null = null;
  const listening = listenEvent<SessionStatePayload>("session://state", (event) => {
    const payload = event.payload;
    if (unmounted || payload.sessionId !== sessionId) return;
    setState(payload.state, payload.message ?? undefined);
    if (payload.state === "connected") {
      fit.fit();
      term.focus();
      return;
    }
    const word = payload.state === "error" ? "Fehler" : "Verbindung beendet";
    const detail = payload.message ? `: ${payload.message}` : "";
    term.write(`\r\n\x1b[2m── ${word}${detail} ──\x1b[0m`);
  });
  void listening.then((stop) => {
    if (unmounted) {
      stop();
      return;
    }
    unlisten = stop;
    const login = useSessionStore.getState().logins[connection.id] ?? null;
    size.known(term.cols, term.rows);
    invokeCommand(openCommand(connection.protocol), {
      sessionId,
      connectionId: connection.id,
      login,
      cols: term.cols,
      rows: term.rows,
      onData: output,
    })
      .catch((error: unknown) => {
        if (!unmounted) setState("error", errorText(error));
      })
      // A view that went away while the session was being registered closes it once more.
      .finally(() => {
        if (unmounted) void invokeCommand("term_close", { sessionId }).catch(() => {});
      });
  });
  return () => {
    unmounted = true;
    unlisten?.();
    void invokeCommand("term_close", { sessionId }).catch(() => {});
  };
}
