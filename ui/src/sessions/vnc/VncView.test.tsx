import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useSessionStore } from "../../stores/sessionStore";
import { useToastStore } from "../../stores/toastStore";
import type { Connection } from "../../types/records";
import { createImageData } from "../../testing/testImageData";
import type { SessionViewProps } from "../sessionViewProps";

type Handler = (event: { payload: unknown }) => void;
const bridge = vi.hoisted(() => ({
  invoke: vi.fn(async (_cmd: string, _args?: Record<string, unknown>) => null as unknown),
  handlers: new Map<string, Handler[]>(),
  pendingListens: [] as Array<() => void>,
  channel: null as { onmessage: ((bytes: Uint8Array) => void) | null } | null,
}));

vi.mock("../../bridge/shell", () => ({ isDesktopApp: true, shell: undefined }));
vi.mock("../../bridge/invokeCommand", () => ({ invokeCommand: bridge.invoke }));
vi.mock("../../bridge/byteChannel", () => ({
  ByteChannel: class {
    onmessage: ((bytes: Uint8Array) => void) | null;
    constructor(onmessage: (bytes: Uint8Array) => void) {
      this.onmessage = onmessage;
      bridge.channel = this;
    }
  },
}));
// Registration completes only when the test says so, to stand for a slow bridge.
vi.mock("../../bridge/events", () => ({
  listenEvent: (name: string, handler: Handler) =>
    new Promise<() => void>((resolve) => {
      bridge.pendingListens.push(() => {
        bridge.handlers.set(name, [...(bridge.handlers.get(name) ?? []), handler]);
        resolve(() =>
          bridge.handlers.set(
            name,
            (bridge.handlers.get(name) ?? []).filter((h) => h !== handler),
          ),
        );
      });
    }),
}));

// jsdom has no 2D canvas: a context that records what is drawn.
const drawn: string[] = [];
HTMLCanvasElement.prototype.getContext = function () {
  return {
    createImageData,
    putImageData: (
      image: ImageData,
      _dx: number,
      _dy: number,
      x: number,
      y: number,
      width: number,
      height: number,
    ) => {
      const at = (y * image.width + x) * 4;
      drawn.push(`put ${x},${y} ${width}x${height} ${image.data.slice(at, at + 4).join(" ")}`);
    },
  } as unknown as CanvasRenderingContext2D;
} as never;

const { default: VncView } = await import("./VncView");

const connectionWith = (settings: Record<string, unknown>) =>
  ({ id: "c1", protocol: "vnc", settings }) as unknown as Connection;
const props = (settings: Record<string, unknown> = {}): SessionViewProps => ({
  session: useSessionStore.getState().sessions.c1!,
  connection: connectionWith(settings),
  visible: true,
});
const commands = () => bridge.invoke.mock.calls.map(([cmd]) => cmd);
const inputs = () =>
  bridge.invoke.mock.calls
    .filter(([cmd]) => cmd === "vnc_input")
    .map(([, args]) => args!.events as Array<Record<string, unknown>>);
const registerListeners = () => act(async () => bridge.pendingListens.forEach((done) => done()));
const emit = (name: string, payload: unknown) =>
  act(() => (bridge.handlers.get(name) ?? []).forEach((h) => h({ payload })));
const openedId = () =>
  bridge.invoke.mock.calls.find(([cmd]) => cmd === "vnc_open")![1]!.sessionId as string;
const frame = (bytes: number[]) => act(() => bridge.channel!.onmessage!(new Uint8Array(bytes)));

function canvasAt(box: { left: number; top: number; width: number; height: number }) {
  const canvas = document.querySelector("canvas")!;
  canvas.getBoundingClientRect = () => ({
    ...box,
    right: 0,
    bottom: 0,
    x: 0,
    y: 0,
    toJSON: () => ({}),
  });
  return canvas;
}

beforeEach(() => {
  bridge.invoke.mockReset();
  bridge.invoke.mockResolvedValue(null);
  bridge.handlers = new Map();
  bridge.pendingListens = [];
  bridge.channel = null;
  drawn.length = 0;
  useToastStore.setState({ toasts: [] });
  useSessionStore.setState({
    sessions: {
      c1: {
        id: "u-1",
        connectionId: "c1",
        protocol: "vnc",
        state: "connecting",
        startedAt: 0,
        error: undefined,
      },
    },
    order: ["c1"],
    logins: {},
  } as never);
});

describe("VncView", () => {
  it("opens after both listeners, reports the states of its own session and closes on unmount", async () => {
    const view = render(<VncView {...props()} />);
    expect(commands()).toEqual([]);
    await registerListeners();
    const args = bridge.invoke.mock.calls[0]![1]!;
    expect(commands()).toEqual(["vnc_open"]);
    expect(args.sessionId).toMatch(/^u-1:[0-9a-f]{8}$/);
    expect(args).toMatchObject({ connectionId: "c1", login: null, onFrame: bridge.channel });
    emit("session://state", { sessionId: "other", state: "error", message: "x" });
    expect(useSessionStore.getState().sessions.c1!.state).toBe("connecting");
    emit("session://state", { sessionId: args.sessionId, state: "connected", message: null });
    expect(useSessionStore.getState().sessions.c1!.state).toBe("connected");
    expect(document.activeElement).toBe(document.querySelector("canvas"));
    view.unmount();
    expect(bridge.invoke.mock.calls.at(-1)).toEqual(["vnc_close", { sessionId: args.sessionId }]);
  });

  it("keeps a waiting canvas write of the ended session off the canvas after a reconnect", async () => {
    const view = render(<VncView {...props()} />);
    await registerListeners();
    frame([1, 4, 0, 3, 0]);
    frame([2, 0, 0, 0, 0, 1, 0, 1, 0, 7, 7, 7, 255]);
    useSessionStore.setState((state) => ({
      sessions: { c1: { ...state.sessions.c1!, id: "u-2" } },
    }));
    view.rerender(<VncView {...props()} />);
    frame([1, 4, 0, 3, 0]);
    frame([2, 3, 0, 2, 0, 1, 0, 1, 0, 8, 8, 8, 255]);
    await act(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    expect(drawn).toEqual(["put 3,2 1x1 8 8 8 255"]);
  });

  it("closes without opening when unmounted before the listeners are registered", async () => {
    const view = render(<VncView {...props()} />);
    view.unmount();
    await registerListeners();
    expect(commands()).toEqual(["vnc_close"]);
  });

  it("closes again after an open that was pending at unmount, and keeps its late failure out", async () => {
    let fail: (error: unknown) => void = () => {};
    bridge.invoke.mockImplementation(async (cmd: string) =>
      cmd === "vnc_open" ? new Promise((_resolve, reject) => (fail = reject)) : null,
    );
    const view = render(<VncView {...props()} />);
    await registerListeners();
    view.unmount();
    expect(commands()).toEqual(["vnc_open", "vnc_close"]);
    await act(async () => fail("VNC-Fehler: zu spät"));
    expect(commands()).toEqual(["vnc_open", "vnc_close", "vnc_close"]);
    expect(useSessionStore.getState().sessions.c1!.state).toBe("connecting");
  });

  it("reports a refused open as the error", async () => {
    bridge.invoke.mockRejectedValueOnce("Für diese Verbindung ist kein Host eingetragen.");
    render(<VncView {...props()} />);
    await registerListeners();
    expect(useSessionStore.getState().sessions.c1).toMatchObject({
      state: "error",
      error: "Für diese Verbindung ist kein Host eingetragen.",
    });
  });

  it("shows the toolbar from the first size on, draws frames and sends pointer, wheel and keys", async () => {
    render(<VncView {...props({ scale: true })} />);
    await registerListeners();
    expect(screen.queryByText("Originalgröße")).toBeNull();
    const canvas = canvasAt({ left: 0, top: 0, width: 512, height: 512 });
    frame([1, 0, 4, 0, 3]);
    expect(screen.getByText("1024×768")).toBeTruthy();
    expect(canvas.width).toBe(1024);
    frame([2, 1, 0, 2, 0, 1, 0, 1, 0, 9, 9, 9, 255]);
    // Written at the next animation frame; its callbacks run in the order asked for, the view's first.
    expect(drawn).toEqual([]);
    await act(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    expect(drawn).toEqual(["put 1,2 1x1 9 9 9 255"]);

    fireEvent.pointerDown(canvas, { clientX: 256, clientY: 256, buttons: 2 });
    fireEvent.pointerUp(canvas, { clientX: 256, clientY: 256, buttons: 0 });
    expect(fireEvent.contextMenu(canvas)).toBe(false);
    fireEvent.wheel(canvas, { clientX: 0, clientY: 0, deltaY: -3 });
    fireEvent.wheel(canvas, { clientX: 0, clientY: 0, deltaX: 5, deltaY: 0 });
    expect(fireEvent.keyDown(canvas, { code: "KeyA", key: "a" })).toBe(false);
    fireEvent.keyUp(canvas, { code: "KeyA", key: "a" });
    // A dead key is left to the browser.
    expect(fireEvent.keyDown(canvas, { code: "BracketRight", key: "Dead" })).toBe(true);
    // The frame took F11's press, so its release stays here too.
    fireEvent.keyUp(canvas, { code: "F11", key: "F11" });
    expect(inputs()).toEqual([
      [{ t: "pointer", x: 512, y: 384, buttons: 4 }],
      [{ t: "pointer", x: 512, y: 384, buttons: 0 }],
      [
        { t: "pointer", x: 0, y: 0, buttons: 8 },
        { t: "pointer", x: 0, y: 0, buttons: 0 },
      ],
      [
        { t: "pointer", x: 0, y: 0, buttons: 16 },
        { t: "pointer", x: 0, y: 0, buttons: 0 },
      ],
      [{ t: "key", key: 0x61, down: true }],
      [{ t: "key", key: 0x61, down: false }],
    ]);
  });

  it("lets the server go of held keys and buttons whenever the keyboard leaves the canvas", async () => {
    const { rerender, unmount } = render(<VncView {...props()} />);
    await registerListeners();
    const canvas = canvasAt({ left: 0, top: 0, width: 1024, height: 768 });
    frame([1, 0, 4, 0, 3]);
    const ctrl = { code: "ControlLeft", key: "Control" };
    // invokeCommand reaches the bridge a microtask later.
    const sent = async () => {
      await act(async () => {});
      return inputs();
    };
    const released = async () => (await sent()).slice(-1)[0];
    // Ctrl+K: the frame takes the K, the palette the focus, and with it Ctrl's release.
    fireEvent.keyDown(canvas, ctrl);
    fireEvent.focusOut(canvas);
    expect(await released()).toEqual([{ t: "key", key: 0xffe3, down: false }]);
    // Alt+Tab: another window takes the keyboard; a button pressed on the canvas goes too.
    fireEvent.keyDown(canvas, { code: "AltLeft", key: "Alt" });
    fireEvent.pointerDown(canvas, { clientX: 10, clientY: 20, buttons: 1 });
    fireEvent.blur(window);
    expect(await released()).toEqual([
      { t: "key", key: 0xffe9, down: false },
      { t: "pointer", x: 10, y: 20, buttons: 0 },
    ]);
    // Ctrl+Tab: the tab is hidden while the canvas may keep the focus.
    const count = (await sent()).length;
    fireEvent.focusOut(canvas);
    expect(await sent()).toHaveLength(count);
    fireEvent.keyDown(canvas, ctrl);
    rerender(<VncView {...props()} visible={false} />);
    expect(await released()).toEqual([{ t: "key", key: 0xffe3, down: false }]);
    // Closing the tab with a key held.
    fireEvent.keyDown(canvas, { code: "ShiftLeft", key: "Shift" });
    unmount();
    expect(await released()).toEqual([{ t: "key", key: 0xffe1, down: false }]);
    expect(commands().slice(-1)).toEqual(["vnc_close"]);
  });

  it("skips moves without a button that follow one another closely, never moves with a button", async () => {
    let now = 1000;
    vi.spyOn(performance, "now").mockImplementation(() => now);
    render(<VncView {...props({ scale: false })} />);
    await registerListeners();
    const canvas = canvasAt({ left: 0, top: 0, width: 800, height: 600 });
    frame([1, 0x20, 3, 0x58, 2]);
    fireEvent.pointerMove(canvas, { clientX: 1, clientY: 1, buttons: 0 });
    now += 5;
    fireEvent.pointerMove(canvas, { clientX: 2, clientY: 2, buttons: 0 });
    fireEvent.pointerMove(canvas, { clientX: 3, clientY: 3, buttons: 1 });
    now += 16;
    fireEvent.pointerMove(canvas, { clientX: 4, clientY: 4, buttons: 0 });
    expect(inputs().map((events) => events[0].x)).toEqual([1, 3, 4]);
    vi.restoreAllMocks();
  });

  it("sends Ctrl+Alt+Del and the local clipboard from the toolbar, and writes the server's", async () => {
    const writeText = vi.fn(async () => {});
    const readText = vi.fn(async () => "Grüße");
    Object.defineProperty(navigator, "clipboard", {
      value: { writeText, readText },
      configurable: true,
    });
    render(<VncView {...props()} />);
    await registerListeners();
    frame([1, 0, 4, 0, 3]);
    fireEvent.click(screen.getByText("Strg+Alt+Entf senden"));
    await act(async () => fireEvent.click(screen.getByText("Lokale Zwischenablage senden")));
    expect(inputs()).toEqual([
      [
        { t: "key", key: 0xffe3, down: true },
        { t: "key", key: 0xffe9, down: true },
        { t: "key", key: 0xffff, down: true },
        { t: "key", key: 0xffff, down: false },
        { t: "key", key: 0xffe9, down: false },
        { t: "key", key: 0xffe3, down: false },
      ],
      [{ t: "clipboard", text: "Grüße" }],
    ]);
    expect(useToastStore.getState().toasts.map((t) => [t.kind, t.message])).toEqual([
      ["success", "Zwischenablage übertragen"],
    ]);
    emit("vnc://clipboard", { sessionId: "other", text: "nein" });
    emit("vnc://clipboard", { sessionId: openedId(), text: "vom Server" });
    expect(writeText.mock.calls).toEqual([["vom Server"]]);

    readText.mockRejectedValueOnce(new Error("Zugriff verweigert"));
    await act(async () => fireEvent.click(screen.getByText("Lokale Zwischenablage senden")));
    expect(useToastStore.getState().toasts.at(-1)).toMatchObject({
      kind: "error",
      message: "Zugriff verweigert",
    });
  });

  it("toggles fit to window between its two labels", async () => {
    render(<VncView {...props({ scale: false })} />);
    await registerListeners();
    frame([1, 0, 4, 0, 3]);
    fireEvent.click(screen.getByText("An Fenster anpassen"));
    expect(screen.getByText("Originalgröße")).toBeTruthy();
  });

  it("sends nothing in a view-only session and offers only the size and the fit toggle", async () => {
    render(<VncView {...props({ viewOnly: true })} />);
    await registerListeners();
    const canvas = canvasAt({ left: 0, top: 0, width: 100, height: 100 });
    frame([1, 100, 0, 100, 0]);
    fireEvent.pointerDown(canvas, { clientX: 5, clientY: 5, buttons: 1 });
    fireEvent.pointerMove(canvas, { clientX: 6, clientY: 6, buttons: 1 });
    fireEvent.wheel(canvas, { deltaY: 1 });
    expect(fireEvent.keyDown(canvas, { code: "KeyA", key: "a" })).toBe(true);
    expect(fireEvent.contextMenu(canvas)).toBe(false);
    expect(inputs()).toEqual([]);
    expect(document.activeElement).toBe(canvas);
    expect(screen.queryByText("Strg+Alt+Entf senden")).toBeNull();
    expect(screen.queryByText("Lokale Zwischenablage senden")).toBeNull();
    expect(screen.getByText("Originalgröße")).toBeTruthy();
  });
});
