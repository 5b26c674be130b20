import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useSessionStore } from "../../stores/sessionStore";
import type { Connection } from "../../types/records";
import type { SessionViewProps } from "../sessionViewProps";

type Handler = (event: { payload: unknown }) => void;
const bridge = vi.hoisted(() => ({
  invoke: vi.fn(async (_cmd: string, _args?: Record<string, unknown>) => null as unknown),
  handlers: [] as Handler[],
  desktop: true,
  opened: [] as string[],
}));

vi.mock("../../bridge/shell", () => ({
  get isDesktopApp() {
    return bridge.desktop;
  },
  shell: undefined,
}));
vi.mock("../../bridge/invokeCommand", () => ({ invokeCommand: bridge.invoke }));
vi.mock("../../bridge/opener", () => ({
  openUrl: async (url: string) => void bridge.opened.push(url),
}));
vi.mock("../../bridge/events", () => ({
  listenEvent: async (_name: string, handler: Handler) => {
    bridge.handlers.push(handler);
    return () => (bridge.handlers = bridge.handlers.filter((h) => h !== handler));
  },
}));

const { default: WebView, webCoveredText, webDesktopOnlyText } = await import("./WebView");

const connection = {
  id: "c1",
  protocol: "web",
  host: "10.0.0.1",
  settings: {},
} as unknown as Connection;
const props = (visible = true): SessionViewProps => ({
  session: useSessionStore.getState().sessions.c1!,
  connection,
  visible,
});
const calls = () => bridge.invoke.mock.calls.map(([cmd, args]) => [cmd, args] as const);
const commands = () => calls().map(([cmd]) => cmd);
const nextFrame = () =>
  act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));

// web_open answers when the test says so.
function holdOpen(): (reply: string | Error) => Promise<void> {
  let settle: (reply: string | Error) => void = () => {};
  bridge.invoke.mockImplementation(async (cmd: string) => {
    if (cmd !== "web_open") return null;
    return new Promise((resolve, reject) => {
      settle = (reply) => (reply instanceof Error ? reject(reply.message) : resolve(reply));
    });
  });
  return (reply) => act(async () => settle(reply));
}

beforeEach(() => {
  bridge.invoke.mockReset();
  bridge.invoke.mockImplementation(async () => null);
  bridge.handlers = [];
  bridge.desktop = true;
  bridge.opened = [];
  useSessionStore.setState({ sessions: {}, order: [], recent: [], logins: {} });
  useSessionStore.getState().open(connection);
  document.body.replaceChildren();
});

describe("WebView", () => {
  it("sends nothing but web_open until it has replied, then bounds and visibility", async () => {
    const reply = holdOpen();
    const view = render(<WebView {...props()} />);
    expect(commands()).toEqual([]);
    await nextFrame();
    expect(commands()).toEqual(["web_open"]);
    const [, openArgs] = calls()[0];
    const sessionId = openArgs!.sessionId as string;
    expect(sessionId).toMatch(
      new RegExp(`^${useSessionStore.getState().sessions.c1!.id}:[0-9a-f-]{8}$`),
    );
    expect(Object.keys(openArgs!)).toEqual(["sessionId", "connectionId", "bounds"]);
    // Overlays, tab changes and resizes before the reply move nothing.
    window.dispatchEvent(new Event("resize"));
    expect(commands()).toEqual(["web_open"]);

    await reply("http://10.0.0.1/");
    expect(useSessionStore.getState().sessions.c1!.state).toBe("connected");
    expect(screen.getByRole("textbox", { name: "Adresse" })).toHaveValue("http://10.0.0.1/");
    expect(calls().slice(1)).toEqual([
      ["web_set_bounds", { sessionId, bounds: { x: 0, y: 0, width: 0, height: 0 } }],
      ["web_set_visible", { sessionId, visible: true }],
    ]);
    // The shown page of the connected session then takes the keyboard.
    view.rerender(<WebView {...props()} />);
    await nextFrame();
    expect(calls().slice(3)).toEqual([["web_focus", { sessionId }]]);
  });

  it("hides the view while a menu lies over it and shows it again after", async () => {
    const reply = holdOpen();
    render(<WebView {...props()} />);
    await nextFrame();
    await reply("http://10.0.0.1/");
    bridge.invoke.mockClear();
    // The content area lies below the toolbar; the menu reaches into it.
    const area = document.querySelector<HTMLElement>("[data-web-content]")!;
    area.getBoundingClientRect = () =>
      ({ left: 0, top: 40, right: 800, bottom: 640, width: 800, height: 600 }) as DOMRect;
    const menu = document.createElement("div");
    menu.setAttribute("data-radix-popper-content-wrapper", "");
    menu.getBoundingClientRect = () =>
      ({ left: 0, top: 0, right: 50, bottom: 50, width: 50, height: 50 }) as DOMRect;
    await act(async () => {
      document.body.append(menu);
      await new Promise((resolve) => setTimeout(resolve, 250));
    });
    expect(screen.getByText(webCoveredText)).toBeInTheDocument();
    expect(
      calls()
        .filter(([cmd]) => cmd === "web_set_visible")
        .at(-1)?.[1],
    ).toMatchObject({ visible: false });
    await act(async () => {
      menu.remove();
      await new Promise((resolve) => setTimeout(resolve, 250));
    });
    expect(screen.queryByText(webCoveredText)).toBeNull();
    expect(
      calls()
        .filter(([cmd]) => cmd === "web_set_visible")
        .at(-1)?.[1],
    ).toMatchObject({ visible: true });
  });

  it("hides the view on another tab and follows web://nav", async () => {
    const reply = holdOpen();
    const view = render(<WebView {...props()} />);
    await nextFrame();
    await reply("http://10.0.0.1/");
    const sessionId = calls()[0][1]!.sessionId as string;
    view.rerender(<WebView {...props(false)} />);
    await nextFrame();
    expect(calls().at(-1)).toEqual(["web_set_visible", { sessionId, visible: false }]);
    act(() => {
      bridge.handlers.forEach((h) =>
        h({ payload: { sessionId: "other", url: "http://x/", loading: false } }),
      );
      bridge.handlers.forEach((h) =>
        h({ payload: { sessionId, url: "http://10.0.0.1/login", loading: true } }),
      );
    });
    expect(screen.getByRole("textbox", { name: "Adresse" })).toHaveValue("http://10.0.0.1/login");
  });

  it("toolbar actions go to web_navigate, the address as typed", async () => {
    const reply = holdOpen();
    render(<WebView {...props()} />);
    await nextFrame();
    await reply("http://10.0.0.1/");
    const sessionId = calls()[0][1]!.sessionId as string;
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "Zurück" }));
    await user.click(screen.getByRole("button", { name: "Vor" }));
    await user.click(screen.getByRole("button", { name: "Neu laden" }));
    const field = screen.getByRole("textbox", { name: "Adresse" });
    await user.clear(field);
    await user.type(field, "192.168.1.1/status{Enter}");
    const navigations = calls()
      .filter(([cmd]) => cmd === "web_navigate")
      .map(([, args]) => args);
    expect(navigations).toEqual([
      { sessionId, target: "back" },
      { sessionId, target: "forward" },
      { sessionId, target: "reload" },
      { sessionId, target: "192.168.1.1/status" },
    ]);
    await user.click(screen.getByRole("button", { name: "Im Standardbrowser öffnen" }));
    expect(bridge.opened).toEqual(["http://10.0.0.1/"]);
  });

  it("a view unmounted while web_open is pending closes the session again after the reply", async () => {
    const reply = holdOpen();
    const view = render(<WebView {...props()} />);
    await nextFrame();
    view.unmount();
    expect(commands()).toEqual(["web_open", "web_close"]);
    await reply("http://10.0.0.1/");
    expect(commands()).toEqual(["web_open", "web_close", "web_close"]);
    expect(useSessionStore.getState().sessions.c1!.state).toBe("connecting");
  });

  it("a rejected web_open becomes the session's error", async () => {
    const reply = holdOpen();
    render(<WebView {...props()} />);
    await nextFrame();
    await reply(new Error("Ungültige Adresse: "));
    expect(useSessionStore.getState().sessions.c1).toMatchObject({
      state: "error",
      error: "Ungültige Adresse: ",
    });
    expect(commands()).toEqual(["web_open"]);
  });

  it("in the browser preview reports the desktop-only error and sends nothing", async () => {
    bridge.desktop = false;
    render(<WebView {...props()} />);
    await nextFrame();
    expect(useSessionStore.getState().sessions.c1).toMatchObject({
      state: "error",
      error: webDesktopOnlyText,
    });
    expect(commands()).toEqual([]);
  });
});
