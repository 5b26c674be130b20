// Applies the frame messages of a VNC session to a drawing surface, strictly in arrival order.

// The type byte that opens each message, as the session's VncFrameType names it.
export const FrameType = { Size: 1, Raw: 2, Copy: 3, Jpeg: 4 } as const;

export interface FrameTarget {
  // Sets the surface to width x height, which clears it.
  resize(width: number, height: number): void;
  // The width x height x 4 bytes of RGBA pixels from `offset` on, put at (x, y).
  putPixels(
    rgba: Uint8Array,
    offset: number,
    x: number,
    y: number,
    width: number,
    height: number,
  ): void;
  // Source and destination may overlap; the result is a copy of the surface before the move.
  copy(sx: number, sy: number, width: number, height: number, dx: number, dy: number): void;
  drawJpeg(jpeg: Uint8Array, x: number, y: number, width: number, height: number): Promise<void>;
}

function u16(frame: Uint8Array, offset: number): number {
  return frame[offset]! | (frame[offset + 1]! << 8);
}

// Sizes, raw and copy rectangles are drawn at once while no JPEG decode is pending, so the page
// queues nothing in the common case; from a JPEG rectangle on, messages wait their turn. A message
// that cannot be applied is skipped. A pushed message is read during push only (it may be a view of a
// buffer that the next message reuses): one that waits its turn is copied.
export class FrameDrawer {
  #waiting = 0;
  #tail: Promise<void> = Promise.resolve();

  constructor(
    private readonly target: FrameTarget,
    private readonly onSize: (width: number, height: number) => void,
  ) {}

  push(frame: Uint8Array): void {
    if (this.#waiting === 0 && frame[0] !== FrameType.Jpeg) {
      this.#applyNow(frame);
      return;
    }
    this.#waiting++;
    frame = frame.slice();
    this.#tail = this.#tail
      .then(() => (frame[0] === FrameType.Jpeg ? this.#drawJpeg(frame) : this.#applyNow(frame)))
      .catch(() => {})
      .finally(() => {
        this.#waiting--;
      });
  }

  // Resolves once every message pushed so far is applied.
  settled(): Promise<void> {
    return this.#tail;
  }

  #applyNow(frame: Uint8Array): void {
    try {
      this.#apply(frame);
    } catch {
      // Skipped; later messages still draw.
    }
  }

  #apply(frame: Uint8Array): void {
    const type = frame[0];
    if (type === FrameType.Size && frame.length >= 5) {
      const width = u16(frame, 1);
      const height = u16(frame, 3);
      this.target.resize(width, height);
      this.onSize(width, height);
      return;
    }
    if (frame.length < 9) return;
    const x = u16(frame, 1);
    const y = u16(frame, 3);
    const width = u16(frame, 5);
    const height = u16(frame, 7);
    if (type === FrameType.Raw) {
      const bytes = width * height * 4;
      if (bytes === 0 || frame.length < 9 + bytes) return;
      this.target.putPixels(frame, 9, x, y, width, height);
      return;
    }
    if (type === FrameType.Copy && frame.length >= 13 && width > 0 && height > 0)
      this.target.copy(u16(frame, 9), u16(frame, 11), width, height, x, y);
  }

  async #drawJpeg(frame: Uint8Array): Promise<void> {
    if (frame.length < 9) return;
    await this.target.drawJpeg(
      frame.subarray(9),
      u16(frame, 1),
      u16(frame, 3),
      u16(frame, 5),
      u16(frame, 7),
    );
  }
}

// Most rectangles are a few dozen pixels wide, and for such rows the view that TypedArray.set needs
// costs more than copying pixel by pixel; rows at least this wide are copied with set (around this
// width the two took the same time in WebKitGTK's JavaScriptCore).
const wideRow = 128;

export interface CanvasTarget extends FrameTarget {
  // Leaves the canvas alone from now on, a write still waiting included: the session has ended and
  // the canvas may already show the next one.
  close(): void;
}

// Draws into a copy of the framebuffer in page memory and hands the canvas one write per animation
// frame, the bounding box of what changed: a write per rectangle cost more than the pixels it moved.
// A JPEG is decoded by the canvas, so it is drawn there and read back, which keeps the copy the truth.
export function canvasTarget(
  canvas: HTMLCanvasElement,
  context: CanvasRenderingContext2D,
): CanvasTarget {
  let width = 0;
  let height = 0;
  let image: ImageData | null = null;
  let pixels = new Uint8Array(0);
  let words = new Uint32Array(0);
  // The changed area, right and bottom exclusive; empty while right <= left.
  let left = 0;
  let top = 0;
  let right = 0;
  let bottom = 0;
  let scheduled = false;
  let closed = false;

  const flush = () => {
    if (closed || !image || right <= left) return;
    context.putImageData(image, 0, 0, left, top, right - left, bottom - top);
    left = top = right = bottom = 0;
  };

  const changed = (x: number, y: number, cols: number, rows: number) => {
    if (right <= left) {
      left = x;
      top = y;
      right = x + cols;
      bottom = y + rows;
    } else {
      left = Math.min(left, x);
      top = Math.min(top, y);
      right = Math.max(right, x + cols);
      bottom = Math.max(bottom, y + rows);
    }
    if (scheduled) return;
    scheduled = true;
    requestAnimationFrame(() => {
      scheduled = false;
      flush();
    });
  };

  // Copies rows of `cols` pixels, `stride` bytes apart in `rgba`, into the copy at (x, y).
  const store = (
    rgba: Uint8Array,
    offset: number,
    stride: number,
    x: number,
    y: number,
    cols: number,
    rows: number,
  ) => {
    if (cols >= wideRow) {
      for (let row = 0; row < rows; row++) {
        const from = offset + row * stride;
        pixels.set(rgba.subarray(from, from + cols * 4), ((y + row) * width + x) * 4);
      }
      return;
    }
    for (let row = 0; row < rows; row++) {
      const to = (y + row) * width + x;
      // Little-endian words, as on the platforms the program runs on.
      for (let col = 0, at = offset + row * stride; col < cols; col++, at += 4)
        words[to + col] =
          rgba[at]! | (rgba[at + 1]! << 8) | (rgba[at + 2]! << 16) | (rgba[at + 3]! << 24);
    }
  };

  return {
    resize(w, h) {
      if (closed) return;
      canvas.width = width = w;
      canvas.height = height = h;
      left = top = right = bottom = 0;
      image = w > 0 && h > 0 ? context.createImageData(w, h) : null;
      pixels = image ? new Uint8Array(image.data.buffer) : new Uint8Array(0);
      words = new Uint32Array(pixels.buffer);
      // Opaque black, as the cleared canvas is.
      for (let i = 3; i < pixels.length; i += 4) pixels[i] = 255;
    },
    // Positions are never negative, so a rectangle is cut off at the right and bottom edges only.
    putPixels(rgba, offset, x, y, w, h) {
      const cols = Math.min(w, width - x);
      const rows = Math.min(h, height - y);
      if (cols <= 0 || rows <= 0) return;
      store(rgba, offset, w * 4, x, y, cols, rows);
      changed(x, y, cols, rows);
    },
    copy(sx, sy, w, h, dx, dy) {
      const cols = Math.min(w, width - sx, width - dx);
      const rows = Math.min(h, height - sy, height - dy);
      if (cols <= 0 || rows <= 0) return;
      // A move down takes the bottom row first, so no row is overwritten before it is read;
      // copyWithin copies within a row as from the row before the copy.
      const down = dy > sy;
      for (let i = 0; i < rows; i++) {
        const row = down ? rows - 1 - i : i;
        const from = ((sy + row) * width + sx) * 4;
        pixels.copyWithin(((dy + row) * width + dx) * 4, from, from + cols * 4);
      }
      changed(dx, dy, cols, rows);
    },
    async drawJpeg(jpeg, x, y, w, h) {
      const decoded = await createImageBitmap(new Blob([jpeg as BlobPart], { type: "image/jpeg" }));
      try {
        if (closed) return;
        // What the copy holds must reach the canvas first, or the read-back would undo it.
        flush();
        context.drawImage(decoded, x, y, w, h);
      } finally {
        decoded.close();
      }
      const cols = Math.min(w, width - x);
      const rows = Math.min(h, height - y);
      if (cols <= 0 || rows <= 0) return;
      const drawn = context.getImageData(x, y, cols, rows);
      store(new Uint8Array(drawn.data.buffer), 0, cols * 4, x, y, cols, rows);
    },
    close() {
      closed = true;
    },
  };
}
