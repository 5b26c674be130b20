import { useRef, useState } from "react";
import { ByteChannel } from "../../bridge/byteChannel";
import { canvasTarget, FrameDrawer } from "./vncFrames";

export interface VncSize {
  width: number;
  height: number;
}

// What draws one session's frame messages into the canvas: the channel the session writes them to.
export interface VncDrawing {
  channel: ByteChannel;
  // Draws nothing more, a write still waiting included.
  close(): void;
}

// The screen of the view's session: its size as the last size message gave it (none until the
// first), and the drawing that each opened session writes into the canvas.
export function useVncFrames() {
  const sizeRef = useRef<VncSize>({ width: 0, height: 0 });
  const [size, setSize] = useState<VncSize | null>(null);

  const open = (canvas: HTMLCanvasElement, context: CanvasRenderingContext2D): VncDrawing => {
    setSize(null);
    const target = canvasTarget(canvas, context);
    const drawer = new FrameDrawer(target, (width, height) => {
      sizeRef.current = { width, height };
      setSize({ width, height });
    });
    // Lent: a full-screen update's bands are drawn straight out of the web process's buffer.
    const channel = new ByteChannel((bytes) => drawer.push(bytes), { lent: true });
    return {
      channel,
      close() {
        channel.onmessage = null;
        target.close();
      },
    };
  };

  return { size, sizeRef, open };
}
