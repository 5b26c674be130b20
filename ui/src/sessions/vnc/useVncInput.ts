import {
  useRef,
  type KeyboardEvent,
  type PointerEvent,
  type RefObject,
  type WheelEvent,
} from "react";
import { readClipboardText } from "../../bridge/clipboard";
import { errorText } from "../../bridge/errorText";
import { notify } from "../../stores/toastStore";
import type { VncSize } from "./useVncFrames";
import type { VncHeld } from "./vncHeld";
import { focusCanvas, type VncLink } from "./vncLink";
import { canvasPoint, ctrlAltDel, keysymForKey, pointerButtons } from "./vncInput";

// Moves without a button are sent at most once in this many milliseconds.
const moveInterval = 16;

export interface VncInputParts {
  canvasRef: RefObject<HTMLCanvasElement | null>;
  link: VncLink;
  held: VncHeld;
  // The server's screen, which canvas positions are scaled to.
  sizeRef: RefObject<VncSize>;
  viewOnly: boolean;
}

// The canvas's keyboard, pointer and wheel as the server's input, and the toolbar's keys and
// clipboard; a view-only session sends the clipboard only.
export function useVncInput({ canvasRef, link, held, sizeRef, viewOnly }: VncInputParts) {
  const lastMoveRef = useRef(Number.NEGATIVE_INFINITY);

  const point = (event: { clientX: number; clientY: number }) => {
    const box = canvasRef.current!.getBoundingClientRect();
    const { width, height } = sizeRef.current;
    return canvasPoint(event.clientX, event.clientY, box, width, height);
  };

  const pointer = (event: PointerEvent<HTMLCanvasElement>) => {
    const { x, y } = point(event);
    link.send([held.pointer(x, y, pointerButtons(event.buttons))]);
  };

  // Captured, so that a button let go outside the canvas is let go on the server too.
  const onPointerDown = (event: PointerEvent<HTMLCanvasElement>) => {
    focusCanvas(canvasRef.current);
    if (viewOnly) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    pointer(event);
  };

  const onPointerUp = (event: PointerEvent<HTMLCanvasElement>) => {
    if (!viewOnly) pointer(event);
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
    link.send([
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
    link.send(down ? held.press(event.code, keysym) : held.release(event.code));
  };

  const sendCtrlAltDel = () => {
    link.send(ctrlAltDel);
    focusCanvas(canvasRef.current);
  };

  const sendClipboard = async () => {
    try {
      const text = await readClipboardText();
      link.send([{ t: "clipboard", text }]);
      notify.success("Zwischenablage übertragen");
    } catch (error) {
      notify.error(errorText(error));
    }
  };

  return {
    canvas: {
      onPointerDown,
      onPointerUp,
      onPointerMove,
      onWheel,
      onKeyDown: key(true),
      onKeyUp: key(false),
    },
    sendCtrlAltDel,
    sendClipboard,
  };
}
