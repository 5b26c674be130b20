import { useEffect, useRef, useState } from "react";
import { invokeCommand } from "../../bridge/invokeCommand";
import { isDesktopApp } from "../../bridge/shell";
import { AppCommands } from "../../commands/appCommands";
import { useSessionStore, type SessionState } from "../../stores/sessionStore";
import { useUiStore } from "../../stores/uiStore";
import { elementBounds, overlayCutouts, sameCutouts, watchOverlays, type Bounds } from "../native";
import { follow, newSessionId, openSession, reportState } from "../openSession";
import type { SessionViewProps } from "../sessionViewProps";
import { useSessionFocus } from "../useSessionFocus";

type RdpEventKind =
  | "connecting"
  | "connected"
  | "loginComplete"
  | "disconnected"
  | "error"
  | "requestFullscreen"
  | "leaveFullscreen"
  | "focusReleased"
  | "logonNotice";

interface RdpEvent {
  sessionId: string;
  kind: RdpEventKind;
  message: string | null;
}

const DISPLAY_UPDATE_DELAY_MS = 450;

function boundsKey(b: Bounds): string {
  return [b.x, b.y, b.width, b.height].join(",");
}

function ignore(): void {}

// The remote desktop is a native window over the page; this view keeps its place, shows it only
// while the tab is active and connected, and cuts holes where the page's overlays must stay visible.
export default function RdpView({ session, connection, visible }: SessionViewProps) {
  const panel = useRef<HTMLDivElement>(null);
  const [viewId, setViewId] = useState(() => newSessionId(session.id));
  const [forSession, setForSession] = useState(session.id);
  // The back end knows the session from rdp_open on; what is sent before it is lost.
  const [opened, setOpened] = useState(false);
  if (forSession !== session.id) {
    setForSession(session.id);
    setViewId(newSessionId(session.id));
    setOpened(false);
  }
  const connected = session.state === "connected";
  const shown = visible && connected;
  const resolution = connection.settings?.resolution;
  const fit = resolution === undefined || resolution === "fit";

  // Opening and events.
  useEffect(() => {
    const setState = (state: SessionState, message?: string) =>
      reportState(connection.id, state, message);
    if (!isDesktopApp) {
      setState("error", "Remotedesktop ist nur in der Desktop-App verfügbar.");
      return;
    }
    const events = follow<RdpEvent>("rdp://event", (payload) => {
      const message = payload.message ?? undefined;
      switch (payload.kind) {
        case "connecting":
          return setState("connecting");
        case "connected":
        case "loginComplete":
          return setState("connected");
        case "disconnected":
          return setState("disconnected", message);
        case "error":
          return setState("error", message);
        case "requestFullscreen":
          if (!useUiStore.getState().fullscreen) void AppCommands.toggleFullscreen();
          return;
        case "leaveFullscreen":
          if (useUiStore.getState().fullscreen) void AppCommands.toggleFullscreen();
          return;
        default:
          return;
      }
    });
    return openSession({
      sessionId: viewId,
      follows: [events],
      waitForLayout: true,
      // The panel is always rendered, and a view that goes before its layout never opens.
      open: () =>
        invokeCommand("rdp_open", {
          sessionId: viewId,
          connectionId: connection.id,
          bounds: elementBounds(panel.current!),
          login: useSessionStore.getState().logins[connection.id] ?? null,
        }),
      opened: () => setOpened(true),
      failed: (text) => setState("error", text),
      close: () => invokeCommand("rdp_close", { sessionId: viewId }),
    });
    // One native session per view session id; the connection is read as it was when it opened.
  }, [viewId]);

  // Bounds tracking.
  useEffect(() => {
    const element = panel.current;
    if (!element || !isDesktopApp) return;
    let lastKey = "";
    let displayTimer: ReturnType<typeof setTimeout> | null = null;
    const track = () => {
      const bounds = elementBounds(element);
      const key = boundsKey(bounds);
      if (key === lastKey) return;
      const sizeChanged =
        lastKey.split(",").slice(2).join(",") !== `${bounds.width},${bounds.height}`;
      lastKey = key;
      void invokeCommand("rdp_set_bounds", { sessionId: viewId, bounds }).catch(ignore);
      if (fit && sizeChanged) {
        if (displayTimer !== null) clearTimeout(displayTimer);
        displayTimer = setTimeout(() => {
          displayTimer = null;
          void invokeCommand("rdp_update_display", { sessionId: viewId }).catch(ignore);
        }, DISPLAY_UPDATE_DELAY_MS);
      }
    };
    const observer = new ResizeObserver(track);
    observer.observe(element);
    window.addEventListener("resize", track);
    return () => {
      observer.disconnect();
      window.removeEventListener("resize", track);
      if (displayTimer !== null) clearTimeout(displayTimer);
    };
  }, [viewId, fit]);

  // Visibility: sent on every change of the tab and of the connection, so that a tab left while
  // connecting hides the window as well, and once the session is open, which hides the window the
  // back end made until it has connected.
  useEffect(() => {
    if (!isDesktopApp || !opened) return;
    const show = visible && connected;
    void invokeCommand("rdp_set_visible", { sessionId: viewId, visible: show }).catch(ignore);
    if (!show) return;
    const root = document.documentElement;
    root.classList.add("native-hole");
    return () => root.classList.remove("native-hole");
  }, [viewId, opened, visible, connected]);

  // The picture takes the keyboard once it is shown.
  useSessionFocus(
    connection.id,
    { take: () => void invokeCommand("rdp_focus", { sessionId: viewId }).catch(ignore) },
    isDesktopApp && opened && connected,
    visible,
  );

  // Cut-outs while shown.
  useEffect(() => {
    const element = panel.current;
    if (!shown || !element) return;
    let last: Bounds[] = [];
    const update = () => {
      const cutouts = overlayCutouts(elementBounds(element));
      if (sameCutouts(cutouts, last)) return;
      last = cutouts;
      void invokeCommand("rdp_set_cutouts", { sessionId: viewId, cutouts }).catch(ignore);
    };
    update();
    const stop = watchOverlays(update);
    return () => {
      stop();
      if (last.length > 0)
        void invokeCommand("rdp_set_cutouts", { sessionId: viewId, cutouts: [] }).catch(ignore);
    };
  }, [viewId, shown]);

  // The session host is a plain box: the column lets the panel fill it.
  return (
    <div className="flex h-full flex-col">
      <div ref={panel} className={shown ? "min-h-0 flex-1" : "min-h-0 flex-1 bg-black"} />
    </div>
  );
}
