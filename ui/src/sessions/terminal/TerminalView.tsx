import type { Terminal } from "@xterm/xterm";
import { useEffect, useRef } from "react";
import { isDesktopApp } from "../../bridge/shell";
import { ContextMenu, type MenuEntry } from "../../components/ui/menu";
import { useSessionStore } from "../../stores/sessionStore";
import { connectTerminal } from "./connectTerminal";
import { followTerminalSize } from "./followTerminalSize";
import { newSessionId } from "../openSession";
import type { SessionViewProps } from "../sessionViewProps";
import { copySelection, pasteInto } from "./terminalClipboard";
import { openEmulator } from "./terminalEmulator";
import { forwardInput } from "./terminalInput";
import { outputChannel } from "./terminalOutput";
import { useSessionFocus } from "../useSessionFocus";

export default function TerminalView({ session, connection, visible }: SessionViewProps) {
  const host = useRef<HTMLDivElement>(null);
  const termRef = useRef<Terminal | null>(null);

  useEffect(() => {
    const element = host.current;
    if (!element) return;
    const emulator = openEmulator(element, connection);
    const { term, fit, probe } = emulator;
    termRef.current = term;

    if (!isDesktopApp) {
      term.writeln("\x1b[33mTerminal ist nur in der Desktop-App verfügbar.\x1b[0m");
      useSessionStore
        .getState()
        .setState(connection.id, "error", "Nur in der Desktop-App verfügbar.");
      return emulator.dispose;
    }

    const sessionId = newSessionId(session.id);
    const output = outputChannel(term, probe);
    const size = followTerminalSize(element, term, fit, sessionId);
    const stopInput = forwardInput(element, term, sessionId);
    const disconnect = connectTerminal({ sessionId, connection, term, fit, output, size });
    return () => {
      size.dispose();
      stopInput();
      disconnect();
      emulator.dispose();
      termRef.current = null;
    };
    // One mount per front-end session: the connection is read as it was when the tab opened.
  }, [session.id]);

  useSessionFocus(
    connection.id,
    { take: () => termRef.current?.focus(), typeahead: (text) => termRef.current?.input(text) },
    session.state === "connected",
    visible,
  );

  // The keyboard goes back to the terminal once the menu has closed, so typing goes on where it was.
  const fromMenu = (action: (term: Terminal) => unknown) => () => {
    const term = termRef.current;
    if (!term) return;
    void Promise.resolve(action(term)).then(() => requestAnimationFrame(() => term.focus()));
  };
  const entries: MenuEntry[] = [
    {
      type: "item",
      label: "Kopieren",
      shortcut: "Strg+Umschalt+C",
      onSelect: fromMenu(copySelection),
    },
    {
      type: "item",
      label: "Einfügen",
      shortcut: "Strg+Umschalt+V",
      onSelect: fromMenu((term) => pasteInto(term)),
    },
    { type: "separator" },
    { type: "item", label: "Alles markieren", onSelect: fromMenu((term) => term.selectAll()) },
    { type: "item", label: "Terminal leeren", onSelect: fromMenu((term) => term.clear()) },
  ];

  return (
    <ContextMenu entries={entries}>
      <div className="flex min-h-0 flex-1 flex-col bg-app pb-1 pl-3 pr-3 pt-2" data-remote-input>
        <div ref={host} className="min-h-0 flex-1" />
      </div>
    </ContextMenu>
  );
}
