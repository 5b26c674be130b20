// The RDP and VNC views in the browser preview, where the page has no back end.
import { render } from "@testing-library/react";
import type { ComponentType } from "react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { useSessionStore } from "../stores/sessionStore";
import type { Connection, Protocol } from "../types/records";
import type { SessionViewProps } from "./sessionViewProps";

const bridge = vi.hoisted(() => ({ invoke: vi.fn(), listen: vi.fn() }));
vi.mock("../bridge/shell", () => ({ isDesktopApp: false, shell: undefined }));
vi.mock("../bridge/invokeCommand", () => ({ invokeCommand: bridge.invoke }));
vi.mock("../bridge/events", () => ({ listenEvent: bridge.listen }));

const { default: RdpView } = await import("./rdp/RdpView");
const { default: VncView } = await import("./vnc/VncView");

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "requestAnimationFrame"] });
  bridge.invoke.mockReset();
  bridge.listen.mockReset();
});
afterEach(() => vi.useRealTimers());

it.each<[string, Protocol, ComponentType<SessionViewProps>, string]>([
  ["RDP", "rdp", RdpView, "Remotedesktop ist nur in der Desktop-App verfügbar."],
  ["VNC", "vnc", VncView, "VNC ist nur in der Desktop-App verfügbar."],
])("%s reports that it needs the desktop app and sends nothing", (_, protocol, View, text) => {
  useSessionStore.setState({
    sessions: {
      c1: { id: "u-1", connectionId: "c1", protocol, state: "connecting", startedAt: 0 },
    },
    order: ["c1"],
    logins: {},
  } as never);
  const connection = { id: "c1", protocol, settings: {} } as unknown as Connection;
  const view = render(
    <View session={useSessionStore.getState().sessions.c1!} connection={connection} visible />,
  );
  vi.runAllTimers();
  expect(useSessionStore.getState().sessions.c1).toMatchObject({ state: "error", error: text });
  view.unmount();
  expect(bridge.invoke).not.toHaveBeenCalled();
  expect(bridge.listen).not.toHaveBeenCalled();
});
