import { useState } from "react";
import { invokeCommand } from "../../bridge/invokeCommand";
import type { VncInput } from "./vncInput";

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

// Focus never scrolls: the canvas lies in its panel, and the page itself does not scroll.
export const focusCanvas = (canvas: HTMLCanvasElement | null) =>
  canvas?.focus({ preventScroll: true });
