import { useEffect, type RefObject } from "react";
import { invokeCommand } from "../../bridge/invokeCommand";
import { isDesktopApp } from "../../bridge/shell";
import { useSessionStore } from "../../stores/sessionStore";
import type { Connection } from "../../types/records";
import { follow, followState, newSessionId, openSession, reportState } from "../openSession";
import type { VncDrawing } from "./useVncFrames";
import { focusCanvas, type VncLink } from "./vncLink";
import type { VncHeld } from "./vncHeld";

interface ClipboardPayload {
  sessionId: string;
  text: string;
}

export interface VncConnectParts {
  // The front-end session: one VNC session is opened for each.
  sessionKey: string;
  connection: Connection;
  canvasRef: RefObject<HTMLCanvasElement | null>;
  link: VncLink;
  openDrawing: (canvas: HTMLCanvasElement, context: CanvasRenderingContext2D) => VncDrawing;
  held: VncHeld;
}

// Opens the session, reports its states, hands the server's clipboard to the local one; on
// unmount lets go of what the server holds as pressed and closes.
export function useVncConnect({
  sessionKey,
  connection,
  canvasRef,
  link,
  openDrawing,
  held,
}: VncConnectParts): void {
  useEffect(() => {
    if (!isDesktopApp) {
      reportState(connection.id, "error", "VNC ist nur in der Desktop-App verfügbar.");
      return;
    }
    const canvas = canvasRef.current;
    const context = canvas?.getContext("2d", { alpha: false });
    if (!canvas || !context) return;
    const sessionId = newSessionId(sessionKey);
    link.sessionId = sessionId;
    const drawing = openDrawing(canvas, context);

    const end = openSession({
      sessionId,
      follows: [
        followState(connection.id, ({ state }) => {
          if (state === "connected") focusCanvas(canvas);
        }),
        follow<ClipboardPayload>("vnc://clipboard", ({ text }) => {
          void navigator.clipboard?.writeText(text).catch(() => {});
        }),
      ],
      open: () =>
        invokeCommand("vnc_open", {
          sessionId,
          connectionId: connection.id,
          login: useSessionStore.getState().logins[connection.id] ?? null,
          onFrame: drawing.channel,
        }),
      failed: (text) => reportState(connection.id, "error", text),
      close: () => invokeCommand("vnc_close", { sessionId }),
    });

    return () => {
      drawing.close();
      link.send(held.releaseAll());
      link.sessionId = null;
      end();
    };
    // One session per front-end session: the connection is read as it was when the tab opened.
  }, [sessionKey]);
}
