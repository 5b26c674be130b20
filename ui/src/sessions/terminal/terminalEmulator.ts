import { FitAddon } from "@xterm/addon-fit";
import { WebglAddon } from "@xterm/addon-webgl";
import { Terminal, type ITheme } from "@xterm/xterm";
import "@xterm/xterm/css/xterm.css";
import { shell } from "../../bridge/shell";
import { settingValue } from "../../lib/settingsSchema";
import type { Connection } from "../../types/records";
import { OutputHighlighter } from "./outputHighlighter";
import { terminalKeyHandler } from "./terminalKeys";
import { exposeTerminal, releaseTerminal, type TerminalProbe } from "./terminalProbe";

const TERMINAL_THEME: ITheme = {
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

export interface TerminalEmulator {
  term: Terminal;
  fit: FitAddon;
  probe: TerminalProbe | null;
  dispose: () => void;
}

function positiveNumber(value: unknown, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? value : fallback;
}

// WebGL only where the shell says GL is drawn by a graphics device: on a software GL it draws fewer
// frames than the default renderer, and WebKit gives the page no way to tell.
function loadWebgl(term: Terminal): WebglAddon | null {
  if (shell?.gl !== "hardware") return null;
  try {
    const webgl = new WebglAddon();
    term.loadAddon(webgl);
    return webgl;
  } catch {
    // The default renderer stays.
    return null;
  }
}

// The emulator of one terminal view, opened in element with the connection's settings: fitted,
// drawn, coloured and keyed, before any session is attached.
export function openEmulator(element: HTMLElement, connection: Connection): TerminalEmulator {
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
  const fit = new FitAddon();
  term.loadAddon(fit);
  term.open(element);
  const webgl = loadWebgl(term);
  fit.fit();
  const highlighter =
    settingValue(settings, connection.protocol, "highlight") === false
      ? null
      : new OutputHighlighter(term);
  term.attachCustomKeyEventHandler(terminalKeyHandler(term));
  const probe = exposeTerminal(connection.id, term, webgl, WebglAddon);
  webgl?.onContextLoss(() => {
    webgl.dispose();
    if (probe) probe.webgl = null;
  });
  return {
    term,
    fit,
    probe,
    dispose: () => {
      releaseTerminal(connection.id, probe);
      highlighter?.dispose();
      term.dispose();
    },
  };
}
