import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppCommands } from "../../commands/appCommands";
import { useSessionStore } from "../../stores/sessionStore";
import { useUiStore } from "../../stores/uiStore";
import type { Connection } from "../../types/records";
import type { SessionViewProps } from "../sessionViewProps";

type Handler = (event: { payload: unknown }) => void;
const bridge = vi.hoisted(() => ({
  invoke: vi.fn(async (_cmd: string, _args?: Record<string, unknown>) => null as unknown),
  handlers: [] as Handler[],
  resize: [] as Array<() => void>,
}));

vi.mock("../../bridge/shell", () => ({ isDesktopApp: true, shell: undefined }));
vi.mock("../../bridge/invokeCommand", () => ({ invokeCommand: bridge.invoke }));
vi.mock("../../bridge/events", () => ({
  listenEvent: async (_name: string, handler: Handler) => {
    bridge.handlers.push(handler);
    return () => (bridge.handlers = bridge.handlers.filter((h) => h !== handler));
  },
}));

const { default: RdpView } = await import("./RdpView");

// The panel's rectangle, and overlays' rectangles from their data-rect attribute.
let panelRect = { left: 100, top: 50, width: 800, height: 600 };
function rect(r: { left: number; top: number; width: number; height: number }): DOMRect {
  return {
    ...r,
    x: r.left,
    y: r.top,
    right: r.left + r.width,
    bottom: r.top + r.height,
  } as DOMRect;
}

const connectionWith = (settings: Record<string, unknown>) =>
  ({ id: "c1", protocol: "rdp", settings }) as unknown as Connection;
const props = (settings: Record<string, unknown> = {}, visible = true): SessionViewProps => ({
  session: useSessionStore.getState().sessions.c1!,
  connection: connectionWith(settings),
  visible,
});
const calls = (name: string) =>
  bridge.invoke.mock.calls.filter(([cmd]) => cmd === name).map(([, args]) => args);
const frame = () => act(async () => vi.advanceTimersByTime(20));
const resizeTo = async (r: typeof panelRect) => {
  panelRect = r;
  await act(async () => bridge.resize.forEach((notify) => notify()));
};
const emit = (payload: unknown) => act(() => bridge.handlers.forEach((h) => h({ payload })));
const setSessionState = (state: string) =>
  act(() => useSessionStore.getState().setState("c1", state as never));

beforeEach(() => {
  vi.useFakeTimers({
    toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"],
  });
  bridge.invoke.mockReset();
  bridge.invoke.mockResolvedValue(null);
  bridge.handlers = [];
  bridge.resize = [];
  panelRect = { left: 100, top: 50, width: 800, height: 600 };
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    const own = this.getAttribute("data-rect");
    if (!own) return rect(panelRect);
    const [left, top, width, height] = own.split(",").map(Number);
    return rect({ left: left!, top: top!, width: width!, height: height! });
  });
  globalThis.ResizeObserver = class {
    constructor(private notify: () => void) {}
    observe() {
      bridge.resize.push(this.notify);
      this.notify();
    }
    disconnect() {
      bridge.resize = bridge.resize.filter((n) => n !== this.notify);
    }
    unobserve() {}
  } as unknown as typeof ResizeObserver;
  useSessionStore.setState({
    sessions: {
      c1: {
        id: "u-1",
        connectionId: "c1",
        protocol: "rdp",
        state: "connecting",
        startedAt: 0,
        error: undefined,
      },
    },
    order: ["c1"],
    logins: {},
  } as never);
});

afterEach(() => {
  useUiStore.getState().setFullscreen(false);
  vi.useRealTimers();
  vi.restoreAllMocks();
  document.body.innerHTML = "";
  document.documentElement.classList.remove("native-hole");
});

describe("RdpView", () => {
  it("opens on the next frame with its bounds, maps its own events and closes on unmount", async () => {
    const view = render(<RdpView {...props()} />);
    expect(calls("rdp_open")).toHaveLength(0);
    await frame();
    const [open] = calls("rdp_open");
    expect(open!.sessionId).toMatch(/^u-1:[0-9a-f]{8}$/);
    expect(open).toEqual({
      sessionId: open!.sessionId,
      connectionId: "c1",
      bounds: { x: 100, y: 50, width: 800, height: 600 },
      login: null,
    });
    emit({ sessionId: "u-1:other", kind: "connected", message: null });
    expect(useSessionStore.getState().sessions.c1!.state).toBe("connecting");
    emit({ sessionId: open!.sessionId, kind: "loginComplete", message: null });
    expect(useSessionStore.getState().sessions.c1!.state).toBe("connected");
    emit({ sessionId: open!.sessionId, kind: "error", message: "Anmeldung fehlgeschlagen" });
    expect(useSessionStore.getState().sessions.c1).toMatchObject({
      state: "error",
      error: "Anmeldung fehlgeschlagen",
    });
    view.unmount();
    expect(calls("rdp_close")).toEqual([{ sessionId: open!.sessionId }]);
  });

  it.each<[string, boolean, boolean]>([
    ["requestFullscreen", false, true],
    ["requestFullscreen", true, true],
    ["leaveFullscreen", true, false],
    ["leaveFullscreen", false, false],
    ["focusReleased", false, false],
    ["logonNotice", true, true],
  ])(
    "%s with the frame in full screen %s leaves it in full screen %s",
    async (kind, before, after) => {
      const toggle = vi.spyOn(AppCommands, "toggleFullscreen").mockImplementation(async () => {
        useUiStore.getState().setFullscreen(!useUiStore.getState().fullscreen);
      });
      useUiStore.getState().setFullscreen(before);
      render(<RdpView {...props()} />);
      await frame();
      const [open] = calls("rdp_open");
      // Another session's request changes nothing.
      emit({
        sessionId: "u-1:other",
        kind: before ? "leaveFullscreen" : "requestFullscreen",
        message: null,
      });
      emit({ sessionId: open!.sessionId, kind, message: null });
      expect(useUiStore.getState().fullscreen).toBe(after);
      expect(toggle).toHaveBeenCalledTimes(before === after ? 0 : 1);
      expect(useSessionStore.getState().sessions.c1!.state).toBe("connecting");
    },
  );

  it("turns a refused open into the error state", async () => {
    bridge.invoke.mockImplementation(async (cmd: string) => {
      if (cmd === "rdp_open") throw "RDP-Control konnte nicht gestartet werden: x";
      return null;
    });
    render(<RdpView {...props()} />);
    await frame();
    expect(useSessionStore.getState().sessions.c1).toMatchObject({
      state: "error",
      error: "RDP-Control konnte nicht gestartet werden: x",
    });
  });

  it("asks for one display update 450 ms after the last size change, only with fit", async () => {
    render(<RdpView {...props({ resolution: "fit" })} />);
    await frame();
    expect(calls("rdp_set_bounds")).toHaveLength(1);
    await act(async () => vi.advanceTimersByTime(450));
    expect(calls("rdp_update_display")).toHaveLength(1);

    await resizeTo({ left: 100, top: 50, width: 700, height: 600 });
    await act(async () => vi.advanceTimersByTime(300));
    await resizeTo({ left: 100, top: 50, width: 650, height: 500 });
    await act(async () => vi.advanceTimersByTime(449));
    expect(calls("rdp_update_display")).toHaveLength(1);
    await act(async () => vi.advanceTimersByTime(1));
    expect(calls("rdp_update_display")).toHaveLength(2);

    // Moved, not resized: the place only.
    await resizeTo({ left: 120, top: 60, width: 650, height: 500 });
    await act(async () => vi.advanceTimersByTime(1000));
    expect(calls("rdp_update_display")).toHaveLength(2);
    expect(calls("rdp_set_bounds").at(-1)).toMatchObject({
      bounds: { x: 120, y: 60, width: 650, height: 500 },
    });
    // The same rectangle again sends nothing.
    const sent = calls("rdp_set_bounds").length;
    await resizeTo({ left: 120, top: 60, width: 650, height: 500 });
    expect(calls("rdp_set_bounds")).toHaveLength(sent);
  });

  it("never updates the display with a fixed resolution", async () => {
    render(<RdpView {...props({ resolution: "1920x1080" })} />);
    await frame();
    await resizeTo({ left: 100, top: 50, width: 500, height: 400 });
    await act(async () => vi.advanceTimersByTime(2000));
    expect(calls("rdp_set_bounds")).toHaveLength(2);
    expect(calls("rdp_update_display")).toHaveLength(0);
  });

  it("shows the window only while visible and connected, cuts out overlays and clears them after", async () => {
    const view = render(<RdpView {...props()} />);
    await frame();
    const sessionId = calls("rdp_open")[0]!.sessionId;
    expect(calls("rdp_set_visible")).toEqual([{ sessionId, visible: false }]);
    expect(document.documentElement.classList.contains("native-hole")).toBe(false);

    setSessionState("connected");
    view.rerender(<RdpView {...props()} />);
    expect(calls("rdp_set_visible").at(-1)).toEqual({ sessionId, visible: true });
    // The picture takes the keyboard once it is shown.
    await frame();
    expect(calls("rdp_focus")).toEqual([{ sessionId }]);
    expect(document.documentElement.classList.contains("native-hole")).toBe(true);
    // Nothing over the panel yet: no list sent.
    expect(calls("rdp_set_cutouts")).toHaveLength(0);

    const menu = document.createElement("div");
    menu.setAttribute("data-native-cutout", "");
    menu.setAttribute("data-rect", "150,80,200,100");
    const empty = document.createElement("div");
    empty.setAttribute("role", "dialog");
    empty.setAttribute("data-rect", "300,300,0,50");
    await act(async () => {
      document.body.append(menu, empty);
    });
    await act(async () => vi.advanceTimersByTime(250));
    expect(calls("rdp_set_cutouts")).toEqual([
      { sessionId, cutouts: [{ x: 36, y: 16, width: 228, height: 128 }] },
    ]);

    // Another tab: hidden, the holes dropped, the page opaque again.
    view.rerender(<RdpView {...props({}, false)} />);
    expect(calls("rdp_set_cutouts").at(-1)).toEqual({ sessionId, cutouts: [] });
    expect(calls("rdp_set_visible").at(-1)).toEqual({ sessionId, visible: false });
    expect(document.documentElement.classList.contains("native-hole")).toBe(false);
    const count = calls("rdp_set_cutouts").length;
    await act(async () => {
      menu.remove();
      vi.advanceTimersByTime(250);
    });
    expect(calls("rdp_set_cutouts")).toHaveLength(count);
  });

  // Each step changes the tab or the session's state; the window must follow every change, also
  // while the session has not connected yet (a certificate question, a listener that never answers,
  // a refused log-on).
  it("sets the window's visibility after opening and on every change of tab and state", async () => {
    type Step = [label: string, visible: boolean, state: string | null, sent: boolean | null];
    const steps: Step[] = [
      ["another tab while connecting", false, null, false],
      ["its own tab while connecting", true, null, false],
      ["connected while hidden", false, "connected", false],
      ["its own tab, connected", true, null, true],
      ["another tab, connected", false, null, false],
      ["its own tab again", true, null, true],
      ["the log-on refused", true, "error", false],
      ["another tab after the failure", false, null, false],
    ];
    const view = render(<RdpView {...props()} />);
    expect(calls("rdp_set_visible")).toHaveLength(0);
    await frame();
    const sessionId = calls("rdp_open")[0]!.sessionId;
    // The first visibility reaches the session the back end has made, so it comes after rdp_open.
    const order = bridge.invoke.mock.calls.map(([cmd]) => cmd);
    expect(order.indexOf("rdp_set_visible")).toBeGreaterThan(order.indexOf("rdp_open"));
    expect(calls("rdp_set_visible")).toEqual([{ sessionId, visible: false }]);
    for (const [label, visible, state, sent] of steps) {
      const before = calls("rdp_set_visible").length;
      if (state) setSessionState(state);
      view.rerender(<RdpView {...props({}, visible)} />);
      const after = calls("rdp_set_visible");
      expect(after, label).toHaveLength(before + 1);
      expect(after.at(-1), label).toEqual({ sessionId, visible: sent });
      expect(document.documentElement.classList.contains("native-hole"), label).toBe(sent);
    }
  });
});
