// Applies the frame messages of a VNC session to a drawing surface, strictly in arrival order.

export interface FrameTarget {
  // Sets the surface to width x height, which clears it.
  resize(width: number, height: number): void;
  putPixels(
    rgba: Uint8ClampedArray<ArrayBuffer>,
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
// that cannot be applied is skipped.
export class FrameDrawer {
  #waiting = 0;
  #tail: Promise<void> = Promise.resolve();

  constructor(
    private readonly target: FrameTarget,
    private readonly onSize: (width: number, height: number) => void,
  ) {}

  push(frame: Uint8Array): void {
    if (this.#waiting === 0 && frame[0] !== 4) {
      this.#applyNow(frame);
      return;
    }
    this.#waiting++;
    this.#tail = this.#tail
      .then(() => (frame[0] === 4 ? this.#drawJpeg(frame) : this.#applyNow(frame)))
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
    if (type === 1 && frame.length >= 5) {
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
    if (type === 2) {
      const bytes = width * height * 4;
      if (bytes === 0 || frame.length < 9 + bytes) return;
      const rgba = new Uint8ClampedArray(frame.buffer as ArrayBuffer, frame.byteOffset + 9, bytes);
      this.target.putPixels(rgba, x, y, width, height);
      return;
    }
    if (type === 3 && frame.length >= 13 && width > 0 && height > 0)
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

export function canvasTarget(
  canvas: HTMLCanvasElement,
  context: CanvasRenderingContext2D,
): FrameTarget {
  return {
    resize(width, height) {
      canvas.width = width;
      canvas.height = height;
    },
    putPixels(rgba, x, y, width, height) {
      context.putImageData(new ImageData(rgba, width, height), x, y);
    },
    copy(sx, sy, width, height, dx, dy) {
      context.drawImage(canvas, sx, sy, width, height, dx, dy, width, height);
    },
    async drawJpeg(jpeg, x, y, width, height) {
      const image = await createImageBitmap(new Blob([jpeg as BlobPart], { type: "image/jpeg" }));
      try {
        context.drawImage(image, x, y, width, height);
      } finally {
        image.close();
      }
    },
  };
}
