import { act, render } from "@testing-library/react";
import { StrictMode } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useSessionStore } from "../../stores/sessionStore";
import type { Connection } from "../../types/records";
import type { SessionViewProps } from "../sessionViewProps";

type Handler = (event: { payload: unknown }) => void;
const bridge = vi.hoisted(() => ({
  invoke: vi.fn(async (_cmd: string, _args?: Record<string, unknown>) => null as unknown),
  handlers: [] as Handler[],
  pendingListens: [] as Array<() => void>,
  written: [] as string[],
  parsed: [] as Array<() => void>,
  // The byte length of each write whose parse is waited for, beside its callback in parsed.
  parsedLengths: [] as number[],
  keyHandler: null as ((event: KeyboardEvent) => boolean) | null,
  pasted: [] as string[],
  addons: [] as string[],
  // What the shell says about GL, and whether the WebGL add-on can be made.
  shell: {
    gl: undefined as "hardware" | "software" | undefined,
    clipboard: { readText: vi.fn(async (_selection?: string) => "" as string | null) },
  },
  webglFails: false,
  resized: null as ((size: { cols: number; rows: number }) => void) | null,
}));

vi.mock("../../bridge/shell", () => ({ isDesktopApp: true, shell: bridge.shell }));
vi.mock("../../bridge/invokeCommand", () => ({ invokeCommand: bridge.invoke }));
// Registration completes only when the test says so, to stand for a slow bridge.
vi.mock("../../bridge/events", () => ({
  listenEvent: (_name: string, handler: Handler) =>
    new Promise<() => void>((resolve) => {
      bridge.pendingListens.push(() => {
        bridge.handlers.push(handler);
        resolve(() => (bridge.handlers = bridge.handlers.filter((h) => h !== handler)));
      });
    }),
}));
vi.mock("@xterm/addon-fit", () => ({
  FitAddon: class {
    fit() {}
  },
}));
vi.mock("@xterm/addon-webgl", () => ({
  WebglAddon: class {
    constructor() {
      if (bridge.webglFails) throw new Error("no GPU here");
    }
    onContextLoss() {}
  },
}));
vi.mock("@xterm/xterm", () => {
  const disposable = { dispose: () => {} };
  return {
    Terminal: class {
      cols = 80;
      rows = 24;
      buffer = { onBufferChange: () => disposable, active: { type: "normal" } };
      modes = { mouseTrackingMode: "none" };
      loadAddon(addon: object) {
        bridge.addons.push(addon.constructor.name);
      }
      paste(text: string) {
        bridge.pasted.push(text);
      }
      open() {}
      focus() {}
      dispose() {}
      hasSelection() {
        return false;
      }
      write(text: string | Uint8Array, parsed?: () => void) {
        if (typeof text === "string") bridge.written.push(text);
        if (parsed) {
          bridge.parsed.push(parsed);
          bridge.parsedLengths.push(text.length);
        }
      }
      writeln(text: string) {
        this.write(`${text}\r\n`);
      }
      attachCustomKeyEventHandler(handler: (event: KeyboardEvent) => boolean) {
        bridge.keyHandler = handler;
      }
      onWriteParsed = () => disposable;
      onData = () => disposable;
      onBinary = () => disposable;
      onResize = (handler: (size: { cols: number; rows: number }) => void) => {
        bridge.resized = handler;
        return disposable;
      };
    },
  };
});

const { default: TerminalView } = await import("./TerminalView");

const connection = { id: "c1", protocol: "ssh", settings: {} } as unknown as Connection;
const props = (): SessionViewProps => ({
  session: useSessionStore.getState().sessions.c1!,
  connection,
  visible: true,
});
const commands = () => bridge.invoke.mock.calls.map(([cmd]) => cmd);
const settle = () => act(async () => {});

beforeEach(() => {
  bridge.invoke.mockReset();
  bridge.invoke.mockResolvedValue(null);
  bridge.handlers = [];
  bridge.pendingListens = [];
  bridge.written = [];
  bridge.parsed = [];
  bridge.parsedLengths = [];
  bridge.pasted = [];
  bridge.addons = [];
  bridge.shell.gl = undefined;
  bridge.shell.clipboard.readText.mockReset();
  bridge.shell.clipboard.readText.mockResolvedValue("");
  bridge.webglFails = false;
  useSessionStore.setState({
    sessions: {
      c1: {
        id: "u-1",
        connectionId: "c1",
        protocol: "ssh",
        state: "connecting",
        startedAt: 0,
        error: undefined,
      },
    },
    order: ["c1"],
    logins: {},
  } as never);
});

describe("TerminalView", () => {
  it("opens once under StrictMode: the first mount, undone before it listened, opens nothing", async () => {
    render(
      <StrictMode>
        <TerminalView {...props()} />
      </StrictMode>,
    );
    await act(async () => bridge.pendingListens.forEach((done) => done()));
    await settle();
    const opens = bridge.invoke.mock.calls.filter(([cmd]) => cmd === "ssh_open");
    expect(opens).toHaveLength(1);
    const args = opens[0]![1]!;
    expect(args.sessionId).toMatch(/^u-1:[0-9a-f]{8}$/);
    expect(args).toMatchObject({ connectionId: "c1", login: null, cols: 80, rows: 24 });
    // The first mount's close is the only other call.
    expect(commands()).toEqual(["term_close", "ssh_open"]);
  });

  it.each([
    ["telnet", "telnet_open"],
    ["serial", "serial_open"],
  ])("opens a %s connection with %s", async (protocol, command) => {
    const other = { ...connection, protocol } as unknown as Connection;
    render(<TerminalView {...props()} connection={other} />);
    await act(async () => bridge.pendingListens.forEach((done) => done()));
    await settle();
    expect(commands()).toEqual([command]);
    expect(bridge.invoke.mock.calls[0]![1]).toMatchObject({
      connectionId: "c1",
      cols: 80,
      rows: 24,
    });
  });

  it("reports its states and writes the end line in dim text", async () => {
    render(<TerminalView {...props()} />);
    await act(async () => bridge.pendingListens.forEach((done) => done()));
    const sessionId = bridge.invoke.mock.calls[0]![1]!.sessionId;
    act(() => {
      bridge.handlers.forEach((h) =>
        h({ payload: { sessionId: "other", state: "error", message: "x" } }),
      );
      bridge.handlers.forEach((h) =>
        h({
          payload: {
            sessionId,
            state: "disconnected",
            message: "Die Shell wurde mit Code 3 beendet.",
          },
        }),
      );
    });
    expect(useSessionStore.getState().sessions.c1).toMatchObject({
      state: "disconnected",
      error: "Die Shell wurde mit Code 3 beendet.",
    });
    expect(bridge.written).toEqual([
      "\r\n\x1b[2m── Verbindung beendet: Die Shell wurde mit Code 3 beendet. ──\x1b[0m",
    ]);
  });

  it("closes the session again when it unmounted while the open was pending", async () => {
    let reply: (value: unknown) => void = () => {};
    bridge.invoke.mockImplementation(async (cmd: string) =>
      cmd === "ssh_open" ? new Promise((resolve) => (reply = resolve)) : null,
    );
    const view = render(<TerminalView {...props()} />);
    await act(async () => bridge.pendingListens.forEach((done) => done()));
    view.unmount();
    expect(commands()).toEqual(["ssh_open", "term_close"]);
    await act(async () => reply(null));
    expect(commands()).toEqual(["ssh_open", "term_close", "term_close"]);
  });

  it("holds its channel while more than a megabyte waits for the emulator, until a quarter is left", async () => {
    render(<TerminalView {...props()} />);
    await act(async () => bridge.pendingListens.forEach((done) => done()));
    const channel = bridge.invoke.mock.calls[0]![1]!.onData as {
      held: boolean;
      onmessage: (bytes: Uint8Array) => void;
    };
    const chunk = new Uint8Array(300 << 10);
    const states = [];
    for (let i = 0; i < 4; i++) {
      channel.onmessage(chunk);
      states.push(channel.held);
    }
    expect(states).toEqual([false, false, false, true]);
    // The emulator may be written the output in pieces: the channel stays held until no more than a
    // quarter megabyte of it waits.
    const released = [];
    const expected: boolean[] = [];
    let waiting = 4 * chunk.length;
    const lengths = bridge.parsedLengths.splice(0);
    for (const [i, parsed] of bridge.parsed.splice(0).entries()) {
      parsed();
      waiting -= lengths[i]!;
      released.push(channel.held);
      expected.push(expected.includes(false) ? false : waiting > 256 << 10);
    }
    expect(lengths.reduce((sum, length) => sum + length, 0)).toBe(4 * chunk.length);
    expect(released).toEqual(expected);
    expect(expected.filter((held) => held).length).toBeGreaterThan(0);
  });

  it("keeps Ctrl+K, Ctrl+Tab and Ctrl+Shift+C from the remote side, but not Ctrl+C or Ctrl+Shift+K", async () => {
    render(<TerminalView {...props()} />);
    const key = (init: KeyboardEventInit) => bridge.keyHandler!(new KeyboardEvent("keydown", init));
    expect(key({ ctrlKey: true, key: "k", code: "KeyK" })).toBe(false);
    expect(key({ ctrlKey: true, shiftKey: true, key: "Tab", code: "Tab" })).toBe(false);
    // WebKitGTK names Shift+Tab by its code alone.
    expect(key({ ctrlKey: true, shiftKey: true, key: "Unidentified", code: "Tab" })).toBe(false);
    expect(key({ ctrlKey: true, shiftKey: true, key: "C", code: "KeyC" })).toBe(false);
    expect(key({ ctrlKey: true, key: "c", code: "KeyC" })).toBe(true);
    expect(key({ ctrlKey: true, shiftKey: true, key: "K", code: "KeyK" })).toBe(true);
  });

  it.each<[string, "hardware" | "software" | undefined, boolean, string[]]>([
    ["hardware GL", "hardware", false, ["FitAddon", "WebglAddon"]],
    ["hardware GL whose context cannot be made", "hardware", true, ["FitAddon"]],
    ["software GL", "software", false, ["FitAddon"]],
    ["a shell that says nothing", undefined, false, ["FitAddon"]],
  ])("draws with WebGL only on hardware GL: %s", (_, gl, fails, addons) => {
    bridge.shell.gl = gl;
    bridge.webglFails = fails;
    render(<TerminalView {...props()} />);
    expect(bridge.addons.filter((name) => name !== "OutputHighlighter")).toEqual(addons);
  });

  it.each([
    ["Ctrl+Shift+V", { ctrlKey: true, shiftKey: true, key: "V", code: "KeyV" }],
    ["Shift+Insert", { shiftKey: true, key: "Insert", code: "Insert" }],
  ])("pastes the desktop's clipboard once with %s, read by the shell", async (_, init) => {
    bridge.shell.clipboard.readText.mockResolvedValue("aus dem Passwortmanager");
    Object.assign(navigator, { clipboard: { readText: async () => "" } });
    render(<TerminalView {...props()} />);
    const event = new KeyboardEvent("keydown", { ...init, cancelable: true });
    expect(bridge.keyHandler!(event)).toBe(false);
    // The web view's own paste would paste the text a second time.
    expect(event.defaultPrevented).toBe(true);
    await settle();
    expect(bridge.pasted).toEqual(["aus dem Passwortmanager"]);
    expect(bridge.shell.clipboard.readText.mock.calls).toEqual([["clipboard"]]);
  });

  it("tells the session the size a drag ends at, once", async () => {
    render(<TerminalView {...props()} />);
    await act(async () => bridge.pendingListens.forEach((done) => done()));
    vi.useFakeTimers();
    try {
      for (let cols = 81; cols <= 120; cols++) {
        bridge.resized!({ cols, rows: 40 });
        vi.advanceTimersByTime(16);
      }
      vi.advanceTimersByTime(1000);
    } finally {
      vi.useRealTimers();
    }
    const resizes = bridge.invoke.mock.calls.filter(([cmd]) => cmd === "term_resize");
    expect(resizes.map(([, args]) => [args!.cols, args!.rows])).toEqual([[120, 40]]);
  });
});
