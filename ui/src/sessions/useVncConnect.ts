import { useEffect, useState, type RefObject } from "react";
import { errorText } from "../bridge/errorText";
import { listenEvent, type Unlisten } from "../bridge/events";
import { invokeCommand } from "../bridge/invokeCommand";
import { isDesktopApp } from "../bridge/shell";
import { useSessionStore, type SessionState } from "../stores/sessionStore";
import type { Connection } from "../types/records";
import type { VncDrawing } from "./useVncFrames";
import type { VncHeld } from "./vncHeld";
import type { VncInput } from "./vncInput";
import { focusCanvas } from "./useVncInput";
import type { SessionStatePayload } from "./sessionStateEvent";

interface ClipboardPayload {
  sessionId: string;
  text: string;
}

// The session the view has open, if any, and the way its input goes there.
export class VncLink {
  sessionId: string | null = null;

  send(events: VncInput[]): void {
    const sessionId = this.sessionId;
    if (!sessionId || events.length === 0) return;
    void invokeCommand("vnc_input", { sessionId, events }).catch(() => {});
  }
}

export function useVncLink(): VncLink {
  return useState(() => new VncLink())[0];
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

// Opens the session once its state events are heard, reports its states, hands the server's
// clipboard to the local one; on unmount lets go of what the server holds as pressed and closes.
export function useVncConnect({
  sessionKey,
  connection,
  canvasRef,
  link,
  openDrawing,
  held,
}: VncConnectParts): void {
  useEffect(() => {
    const setState = (state: SessionState, message?: string) =>
      useSessionStore.getState().setState(connection.id, state, message);
    if (!isDesktopApp) {
      setState("error", "VNC ist nur in der Desktop-App verfügbar.");
      return;
    }
    const canvas = canvasRef.current;
    const context = canvas?.getContext("2d", { alpha: false });
    if (!canvas || !context) return;
    const sessionId = `${sessionKey}:${crypto.randomUUID().slice(0, 8)}`;
    link.sessionId = sessionId;
    const drawing = openDrawing(canvas, context);

    let unmounted = false;
    const stops: Unlisten[] = [];
    const states = listenEvent<SessionStatePayload>("session://state", (event) => {
      const payload = event.payload;
      if (unmounted || payload.sessionId !== sessionId) return;
      setState(payload.state, payload.message ?? undefined);
      if (payload.state === "connected") focusCanvas(canvas);
    });
    const clipboard = listenEvent<ClipboardPayload>("vnc://clipboard", (event) => {
      if (event.payload.sessionId !== sessionId) return;
      void navigator.clipboard?.writeText(event.payload.text).catch(() => {});
    });
    void Promise.all([states, clipboard]).then((unlisten) => {
      if (unmounted) {
        unlisten.forEach((stop) => stop());
        return;
      }
      stops.push(...unlisten);
      const login = useSessionStore.getState().logins[connection.id] ?? null;
      invokeCommand("vnc_open", {
        sessionId,
        connectionId: connection.id,
        login,
        onFrame: drawing.channel,
      })
        .catch((error: unknown) => {
          if (!unmounted) setState("error", errorText(error));
        })
        // The first close can come before the session was registered and leave it running.
        .finally(() => {
          if (unmounted) void invokeCommand("vnc_close", { sessionId }).catch(() => {});
        });
    });

    return () => {
      unmounted = true;
      stops.forEach((stop) => stop());
      drawing.close();
      link.send(held.releaseAll());
      link.sessionId = null;
      void invokeCommand("vnc_close", { sessionId }).catch(() => {});
    };
    // One session per front-end session: the connection is read as it was when the tab opened.
  }, [sessionKey]);
}
