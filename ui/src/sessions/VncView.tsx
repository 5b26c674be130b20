import { ClipboardPaste, Expand, Keyboard, Shrink } from "lucide-react";
import {
  useEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type PointerEvent,
  type WheelEvent,
} from "react";
import { ByteChannel } from "../bridge/byteChannel";
import { readClipboardText } from "../bridge/clipboard";
import { errorText } from "../bridge/errorText";
import { listenEvent, type Unlisten } from "../bridge/events";
import { invokeCommand } from "../bridge/invokeCommand";
import { isDesktopApp } from "../bridge/shell";
import { Button } from "../components/ui/button";
import { settingValue } from "../lib/settingsSchema";
import { useSessionStore, type SessionState } from "../stores/sessionStore";
import { notify } from "../stores/toastStore";
import type { SessionViewProps } from "./sessionViewProps";
import { canvasTarget, FrameDrawer } from "./vncFrames";
import { VncHeld } from "./vncHeld";
import { canvasPoint, ctrlAltDel, keysymForKey, pointerButtons, type VncInput } from "./vncInput";

interface StatePayload {
  sessionId: string;
  state: SessionState;
  message: string | null;
}

interface ClipboardPayload {
  sessionId: string;
  text: string;
}

interface Size {
  width: number;
  height: number;
}

// Moves without a button are sent at most once in this many milliseconds.
const moveInterval = 16;

// Focus never scrolls: the canvas lies in its panel, and the page itself does not scroll.
const focusCanvas = (canvas: HTMLCanvasElement | null) => canvas?.focus({ preventScroll: true });

export default function VncView({ session, connection, visible }: SessionViewProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const sessionIdRef = useRef<string | null>(null);
  const sizeRef = useRef<Size>({ width: 0, height: 0 });
  const lastMoveRef = useRef(Number.NEGATIVE_INFINITY);
  // The keys and buttons the server holds as pressed.
  const heldRef = useRef(new VncHeld());
  const viewOnly = settingValue(connection.settings, "vnc", "viewOnly") === true;
  const [fit, setFit] = useState(() => settingValue(connection.settings, "vnc", "scale") !== false);
  const [size, setSize] = useState<Size | null>(null);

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
    const sessionId = `${session.id}:${crypto.randomUUID().slice(0, 8)}`;
    sessionIdRef.current = sessionId;
    setSize(null);
    const target = canvasTarget(canvas, context);
    const drawer = new FrameDrawer(target, (width, height) => {
      sizeRef.current = { width, height };
      setSize({ width, height });
    });
    // Lent: a full-screen update's bands are drawn straight out of the web process's buffer.
    const channel = new ByteChannel((bytes) => drawer.push(bytes), { lent: true });

    let unmounted = false;
    const stops: Unlisten[] = [];
    const states = listenEvent<StatePayload>("session://state", (event) => {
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
        onFrame: channel,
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
      channel.onmessage = null;
      target.close();
      sessionIdRef.current = null;
      const released = heldRef.current.releaseAll();
      if (released.length > 0)
        void invokeCommand("vnc_input", { sessionId, events: released }).catch(() => {});
      void invokeCommand("vnc_close", { sessionId }).catch(() => {});
    };
    // One session per front-end session: the connection is read as it was when the tab opened.
  }, [session.id]);

  const send = (events: VncInput[]) => {
    const sessionId = sessionIdRef.current;
    if (!sessionId || events.length === 0) return;
    void invokeCommand("vnc_input", { sessionId, events }).catch(() => {});
  };
  // The keyboard or the pointer left the view: their releases will go elsewhere.
  const releaseHeld = () => send(heldRef.current.releaseAll());

  useEffect(() => {
    if (!visible || session.state !== "connected") return;
    const frame = requestAnimationFrame(() => focusCanvas(canvasRef.current));
    return () => cancelAnimationFrame(frame);
  }, [visible, session.state]);

  // A hidden canvas may keep the focus without getting its keys.
  useEffect(() => {
    if (!visible) releaseHeld();
  }, [visible]);

  // Another window took the keyboard (Alt+Tab).
  useEffect(() => {
    window.addEventListener("blur", releaseHeld);
    return () => window.removeEventListener("blur", releaseHeld);
  }, []);

  const point = (event: { clientX: number; clientY: number }) => {
    const box = canvasRef.current!.getBoundingClientRect();
    const { width, height } = sizeRef.current;
    return canvasPoint(event.clientX, event.clientY, box, width, height);
  };

  const pointer = (event: PointerEvent<HTMLCanvasElement>) => {
    const { x, y } = point(event);
    send([heldRef.current.pointer(x, y, pointerButtons(event.buttons))]);
  };

  // Captured, so that a button let go outside the canvas is let go on the server too.
  const onPointerDown = (event: PointerEvent<HTMLCanvasElement>) => {
    focusCanvas(canvasRef.current);
    if (viewOnly) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    pointer(event);
  };

  const onPointerMove = (event: PointerEvent<HTMLCanvasElement>) => {
    if (viewOnly) return;
    const now = performance.now();
    if (event.buttons === 0 && now - lastMoveRef.current < moveInterval) return;
    lastMoveRef.current = now;
    pointer(event);
  };

  const onWheel = (event: WheelEvent<HTMLCanvasElement>) => {
    if (viewOnly) return;
    const at = point(event);
    const step = event.deltaY < 0 ? 8 : 16;
    send([
      { t: "pointer", ...at, buttons: step },
      { t: "pointer", ...at, buttons: 0 },
    ]);
  };

  // A key whose press the frame took (F11, Ctrl+K) never reached the canvas: its release is not sent
  // either.
  const key = (down: boolean) => (event: KeyboardEvent<HTMLCanvasElement>) => {
    if (viewOnly) return;
    const keysym = keysymForKey(event);
    if (keysym === null) return;
    event.preventDefault();
    const held = heldRef.current;
    send(down ? held.press(event.code, keysym) : held.release(event.code));
  };

  const sendCtrlAltDel = () => {
    send(ctrlAltDel);
    focusCanvas(canvasRef.current);
  };

  const sendClipboard = async () => {
    try {
      const text = await readClipboardText();
      send([{ t: "clipboard", text }]);
      notify.success("Zwischenablage übertragen");
    } catch (error) {
      notify.error(errorText(error));
    }
  };

  // The scroller is the panel; the toolbar stays at the panel's corner while a large screen scrolls.
  return (
    <div className="relative flex min-h-0 flex-1 flex-col bg-black">
      <div className="flex min-h-0 min-w-0 flex-1 overflow-auto">
        <canvas
          ref={canvasRef}
          tabIndex={0}
          data-remote-input
          className={
            (fit
              ? "h-full min-h-0 w-full min-w-0 object-contain "
              : "m-auto max-w-none shrink-0 ") +
            (viewOnly ? "cursor-default" : "cursor-crosshair") +
            " outline-none"
          }
          onPointerDown={onPointerDown}
          onPointerUp={(event) => !viewOnly && pointer(event)}
          onPointerMove={onPointerMove}
          onContextMenu={(event) => event.preventDefault()}
          onWheel={onWheel}
          onKeyDown={key(true)}
          onKeyUp={key(false)}
          onBlur={releaseHeld}
        />
      </div>
      {size && (
        <div
          data-native-cutout
          className="absolute right-2 top-2 flex items-center gap-1 rounded-lg bg-overlay/90 p-1 opacity-40 transition-opacity hover:opacity-100"
        >
          <span className="px-2 text-[12px] tabular-nums text-fg-muted">{`${size.width}×${size.height}`}</span>
          {!viewOnly && (
            <>
              <Button
                size="sm"
                variant="ghost"
                icon={<Keyboard size={14} />}
                onClick={sendCtrlAltDel}
              >
                Strg+Alt+Entf senden
              </Button>
              <Button
                size="sm"
                variant="ghost"
                icon={<ClipboardPaste size={14} />}
                onClick={() => void sendClipboard()}
              >
                Lokale Zwischenablage senden
              </Button>
            </>
          )}
          <Button
            size="sm"
            variant="ghost"
            icon={fit ? <Expand size={14} /> : <Shrink size={14} />}
            onClick={() => setFit((on) => !on)}
          >
            {fit ? "Originalgröße" : "An Fenster anpassen"}
          </Button>
        </div>
      )}
    </div>
  );
}
