import type { FitAddon } from "@xterm/addon-fit";
import type { Terminal } from "@xterm/xterm";
import type { ByteChannel } from "../../bridge/byteChannel";
import { invokeCommand } from "../../bridge/invokeCommand";
import { useSessionStore } from "../../stores/sessionStore";
import type { Connection } from "../../types/records";
import type { TerminalSize } from "./followTerminalSize";
import { followState, openSession, reportState } from "../openSession";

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

// Opens the session, reports its states and writes its end into the emulator; answers the close.
export function connectTerminal({
  sessionId,
  connection,
  term,
  fit,
  output,
  size,
}: TerminalLink): () => void {
  const states = followState(connection.id, ({ state, message }) => {
    if (state === "connected") {
      fit.fit();
      term.focus();
      return;
    }
    const word = state === "error" ? "Fehler" : "Verbindung beendet";
    const detail = message ? `: ${message}` : "";
    term.write(`\r\n\x1b[2m── ${word}${detail} ──\x1b[0m`);
  });
  return openSession({
    sessionId,
    follows: [states],
    open: () => {
      size.known(term.cols, term.rows);
      return invokeCommand(openCommand(connection.protocol), {
        sessionId,
        connectionId: connection.id,
        login: useSessionStore.getState().logins[connection.id] ?? null,
        cols: term.cols,
        rows: term.rows,
        onData: output,
      });
    },
    failed: (text) => reportState(connection.id, "error", text),
    close: () => invokeCommand("term_close", { sessionId }),
  });
}
