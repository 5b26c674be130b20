import { FitAddon } from "@xterm/addon-fit";
import { WebglAddon } from "@xterm/addon-webgl";
import { Terminal, type ITheme } from "@xterm/xterm";
import "@xterm/xterm/css/xterm.css";
import { useEffect, useRef } from "react";
import { ByteChannel } from "../bridge/byteChannel";
import {
  readClipboardText,
  readsPrimarySelection,
  type ClipboardSelection,
} from "../bridge/clipboard";
import { errorText } from "../bridge/errorText";
import { listenEvent } from "../bridge/events";
import { invokeCommand } from "../bridge/invokeCommand";
import { isDesktopApp, shell } from "../bridge/shell";
import { ContextMenu, type MenuEntry } from "../components/ui/menu";
import { settingValue } from "../lib/settingsSchema";
import { useSessionStore, type SessionState } from "../stores/sessionStore";
import { OutputHighlighter } from "./outputHighlighter";
import type { SessionViewProps } from "./sessionViewProps";
import { exposeTerminal, recordOutput, releaseTerminal } from "./terminalProbe";
import { SettledSize } from "./terminalResize";

export const TERMINAL_THEME: ITheme = {
  background: "#0c0e12",
  foreground: "#dfe3ec",
  cursor: "#9aabff",
  cursorAccent: "#0c0e12",
  selectionBackground: "rgba(124,147,255,0.35)",
  black: "#1c212b",
  red: "#f26d6d",
  green: "#3ccf91",
  yellow: "#f3b755",
  blue: "#7c93ff",
  magenta: "#c08cff",
  cyan: "#45c4e6",
  white: "#dfe3ec",
  brightBlack: "#5d6578",
  brightRed: "#ff8f8f",
  brightGreen: "#6be3ae",
  brightYellow: "#ffcf7a",
  brightBlue: "#a3b3ff",
  brightMagenta: "#d6b0ff",
  brightCyan: "#7fdcf5",
  brightWhite: "#ffffff",
};

const FONT_FAMILY = '"JetBrains Mono", "Cascadia Mono", Consolas, monospace';

// The emulator measures its cell when it opens. The face comes only when a page first uses it, so the
// chunk waits for it: rows fitted to a fallback face's cell overflow the panel once the face is there.
await Promise.all(
  ["", "bold "].map((weight) => document.fonts?.load(`${weight}14px "JetBrains Mono"`)),
).catch(() => {});

const OUTPUT_HOLD_BYTES = 1 << 20;
const OUTPUT_RESUME_BYTES = 256 << 10;

interface StatePayload {
  sessionId: string;
  state: SessionState;
  message: string | null;
}

function positiveNumber(value: unknown, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? value : fallback;
}

function openCommand(protocol: string): string {
  if (protocol === "ssh") return "ssh_open";
  if (protocol === "telnet") return "telnet_open";
  return "serial_open";
}

async function paste(term: Terminal, selection: ClipboardSelection = "clipboard"): Promise<void> {
  const text = await readClipboardText(selection).catch(() => "");
  if (text) term.paste(text);
}

function copy(term: Terminal): void {
  void navigator.clipboard.writeText(term.getSelection()).catch(() => {});
}

// The frame's own shortcuts and the copy and paste keys never reach the remote side. The keys this
// view handles also keep the web view's own action (its paste would paste a second time).
function keyHandler(term: Terminal) {
  return (event: KeyboardEvent): boolean => {
    if (event.type !== "keydown") return true;
    if (event.ctrlKey && event.shiftKey && event.code === "KeyC") {
      event.preventDefault();
      if (term.hasSelection()) copy(term);
      return false;
    }
    const pasteKey =
      (event.ctrlKey && event.shiftKey && event.code === "KeyV") ||
      (event.shiftKey && !event.ctrlKey && !event.altKey && event.key === "Insert");
    if (pasteKey) {
      event.preventDefault();
      void paste(term);
      return false;
    }
    if (event.ctrlKey && (event.key === "k" || event.code === "Tab")) return false;
    return true;
  };
}

export default function TerminalSession({ session, connection, visible }: SessionViewProps) {
  const host = useRef<HTMLDivElement>(null);
  const termRef = useRef<Terminal | null>(null);

  useEffect(() => {
    const element = host.current;
    if (!element) return;
    const sessionId = `${session.id}:${crypto.randomUUID().slice(0, 8)}`;
    const settings = connection.settings;
    const term = new Terminal({
      fontFamily: FONT_FAMILY,
      fontSize: positiveNumber(settingValue(settings, connection.protocol, "fontSize"), 14),
      lineHeight: 1.15,
      cursorBlink: true,
      cursorStyle: "bar",
      scrollback: positiveNumber(settingValue(settings, connection.protocol, "scrollback"), 10000),
      theme: TERMINAL_THEME,
      macOptionIsMeta: true,
      rightClickSelectsWord: false,
      allowProposedApi: true,
    });
    termRef.current = term;
    const fit = new FitAddon();
    term.loadAddon(fit);
    term.open(element);
    // WebGL only where the shell says GL is drawn by a graphics device: on a software GL it draws
    // fewer frames than the default renderer, and WebKit gives the page no way to tell.
    let renderer: WebglAddon | null = null;
    if (shell?.gl === "hardware") {
      try {
        const webgl = new WebglAddon();
        webgl.onContextLoss(() => {
          webgl.dispose();
          if (probe) probe.webgl = null;
        });
        term.loadAddon(webgl);
        renderer = webgl;
      } catch {
        // The default renderer stays.
      }
    }
    fit.fit();
    const highlighter =
      settingValue(settings, connection.protocol, "highlight") === false
        ? null
        : new OutputHighlighter(term);
    term.attachCustomKeyEventHandler(keyHandler(term));
    const probe = exposeTerminal(connection.id, term, renderer, WebglAddon);
    const setState = (state: SessionState, message?: string) =>
      useSessionStore.getState().setState(connection.id, state, message);

    if (!isDesktopApp) {
      term.writeln("\x1b[33mTerminal ist nur in der Desktop-App verfügbar.\x1b[0m");
      setState("error", "Nur in der Desktop-App verfügbar.");
      return () => {
        releaseTerminal(connection.id, probe);
        highlighter?.dispose();
        term.dispose();
      };
    }

    let unmounted = false;
    let unlisten: (() => void) | null = null;
    const listening = listenEvent<StatePayload>("session://state", (event) => {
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
    // xterm.js parses in slices of its own: above about a megabyte not yet parsed the channel is held,
    // which holds the session back instead of growing the page's queue.
    let queued = 0;
    const channel = new ByteChannel((bytes) => {
      queued += bytes.length;
      if (probe) recordOutput(probe, bytes.length, queued);
      if (queued > OUTPUT_HOLD_BYTES) channel.held = true;
      term.write(bytes, () => {
        queued -= bytes.length;
        if (channel.held && queued <= OUTPUT_RESUME_BYTES) channel.held = false;
      });
    });
    const send = (data: string) =>
      void invokeCommand("term_write", { sessionId, data }).catch(() => {});
    const size = new SettledSize((cols, rows) => {
      void invokeCommand("term_resize", { sessionId, cols, rows }).catch(() => {});
    });
    const inputs = [
      term.onData(send),
      term.onBinary(send),
      term.onResize(({ cols, rows }) => size.changed(cols, rows)),
    ];
    // The middle button pastes the primary selection, read by the shell like the clipboard; the web
    // view's own paste of it is kept from pasting again. A program that takes the mouse gets it.
    const middlePaste = (event: MouseEvent) => {
      if (event.button !== 1 || !readsPrimarySelection()) return;
      if (term.modes.mouseTrackingMode !== "none") return;
      event.preventDefault();
      if (event.type === "mouseup") void paste(term, "primary");
    };
    element.addEventListener("mouseup", middlePaste);
    element.addEventListener("auxclick", middlePaste);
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
        onData: channel,
      })
        .catch((error: unknown) => {
          if (!unmounted) setState("error", errorText(error));
        })
        // A view that went away while the session was being registered closes it once more.
        .finally(() => {
          if (unmounted) void invokeCommand("term_close", { sessionId }).catch(() => {});
        });
    });
    const observer = new ResizeObserver(() => {
      if (element.clientWidth > 0 && element.clientHeight > 0) fit.fit();
    });
    observer.observe(element);

    return () => {
      unmounted = true;
      observer.disconnect();
      inputs.forEach((s) => s.dispose());
      size.dispose();
      element.removeEventListener("mouseup", middlePaste);
      element.removeEventListener("auxclick", middlePaste);
      unlisten?.();
      void invokeCommand("term_close", { sessionId }).catch(() => {});
      releaseTerminal(connection.id, probe);
      highlighter?.dispose();
      term.dispose();
      termRef.current = null;
    };
    // One mount per front-end session: the connection is read as it was when the tab opened.
  }, [session.id]);

  useEffect(() => {
    if (!visible || session.state !== "connected") return;
    const frame = requestAnimationFrame(() => termRef.current?.focus());
    return () => cancelAnimationFrame(frame);
  }, [visible, session.state]);

  // The keyboard goes back to the terminal once the menu has closed, so typing goes on where it was.
  const fromMenu = (action: (term: Terminal) => unknown) => () => {
    const term = termRef.current;
    if (!term) return;
    void Promise.resolve(action(term)).then(() => requestAnimationFrame(() => term.focus()));
  };
  const entries: MenuEntry[] = [
    { type: "item", label: "Kopieren", shortcut: "Strg+Umschalt+C", onSelect: fromMenu(copy) },
    {
      type: "item",
      label: "Einfügen",
      shortcut: "Strg+Umschalt+V",
      onSelect: fromMenu((term) => paste(term)),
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
