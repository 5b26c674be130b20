// Keyboard, pointer and position mappings of the VNC view, from browser events to RFB values.

export type VncInput =
  | { t: "key"; key: number; down: boolean }
  | { t: "pointer"; x: number; y: number; buttons: number }
  | { t: "clipboard"; text: string };

const byCode: Record<string, number> = {
  ShiftLeft: 0xffe1,
  ShiftRight: 0xffe2,
  ControlLeft: 0xffe3,
  ControlRight: 0xffe4,
  AltLeft: 0xffe9,
  AltRight: 0xffea,
  MetaLeft: 0xffeb,
  MetaRight: 0xffec,
};

const byKey: Record<string, number> = {
  Backspace: 0xff08,
  Tab: 0xff09,
  Enter: 0xff0d,
  Escape: 0xff1b,
  Insert: 0xff63,
  Delete: 0xffff,
  Home: 0xff50,
  End: 0xff57,
  PageUp: 0xff55,
  PageDown: 0xff56,
  ArrowLeft: 0xff51,
  ArrowUp: 0xff52,
  ArrowRight: 0xff53,
  ArrowDown: 0xff54,
  CapsLock: 0xffe5,
  NumLock: 0xff7f,
  ScrollLock: 0xff14,
  Pause: 0xff13,
  PrintScreen: 0xff61,
  ContextMenu: 0xff67,
  AltGraph: 0xfe03,
};

// The X keysym of a key event, or null for keys the browser keeps (dead keys, "Unidentified").
export function keysymForKey(event: { code: string; key: string }): number | null {
  const modifier = byCode[event.code];
  if (modifier !== undefined) return modifier;
  const named = byKey[event.key];
  if (named !== undefined) return named;
  const fn = /^F(\d{1,2})$/.exec(event.key);
  if (fn) return 0xffbd + Number(fn[1]);
  const points = [...event.key];
  if (points.length !== 1) return null;
  const point = points[0]!.codePointAt(0)!;
  return point < 256 ? point : 0x01000000 | point;
}

// Browser buttons (1 primary, 2 secondary, 4 middle) to the RFB mask (1 left, 2 middle, 4 right).
export function pointerButtons(buttons: number): number {
  return (buttons & 1 ? 1 : 0) | (buttons & 4 ? 2 : 0) | (buttons & 2 ? 4 : 0);
}

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

// A page position to framebuffer pixels: the picture is scaled to fit the box, centred, and the bars
// beside it are outside the mapping.
export function canvasPoint(
  clientX: number,
  clientY: number,
  box: Box,
  width: number,
  height: number,
): { x: number; y: number } {
  if (width === 0 || height === 0) return { x: 0, y: 0 };
  const scale = Math.min(box.width / width, box.height / height);
  const barX = (box.width - width * scale) / 2;
  const barY = (box.height - height * scale) / 2;
  const clamp = (value: number, max: number) => Math.min(Math.max(value, 0), max);
  return {
    x: clamp(Math.round((clientX - box.left - barX) / scale), width - 1),
    y: clamp(Math.round((clientY - box.top - barY) / scale), height - 1),
  };
}

export const ctrlAltDel: VncInput[] = [
  { t: "key", key: 0xffe3, down: true },
  { t: "key", key: 0xffe9, down: true },
  { t: "key", key: 0xffff, down: true },
  { t: "key", key: 0xffff, down: false },
  { t: "key", key: 0xffe9, down: false },
  { t: "key", key: 0xffe3, down: false },
];
