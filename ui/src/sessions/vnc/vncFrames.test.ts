import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createImageData } from "../../testing/testImageData";
import { canvasTarget, FrameDrawer, type FrameTarget } from "./vncFrames";

// A surface of one number per pixel (the red byte), enough to see order, placement and overlap.
class Surface implements FrameTarget {
  width = 0;
  height = 0;
  pixels: number[] = [];
  log: string[] = [];
  jpegs: Array<{ resolve: () => void; reject: (e: unknown) => void }> = [];

  resize(width: number, height: number) {
    this.width = width;
    this.height = height;
    this.pixels = new Array<number>(width * height).fill(0);
    this.log.push(`size ${width}x${height}`);
  }
  putPixels(rgba: Uint8Array, offset: number, x: number, y: number, width: number, height: number) {
    for (let row = 0; row < height; row++)
      for (let col = 0; col < width; col++)
        this.pixels[(y + row) * this.width + x + col] = rgba[offset + (row * width + col) * 4]!;
    this.log.push(`raw ${x},${y} ${width}x${height}`);
  }
  copy(sx: number, sy: number, width: number, height: number, dx: number, dy: number) {
    const before = [...this.pixels];
    for (let row = 0; row < height; row++)
      for (let col = 0; col < width; col++)
        this.pixels[(dy + row) * this.width + dx + col] =
          before[(sy + row) * this.width + sx + col]!;
    this.log.push(`copy ${sx},${sy} -> ${dx},${dy} ${width}x${height}`);
  }
  drawJpeg(jpeg: Uint8Array, x: number, y: number, width: number, height: number) {
    return new Promise<void>((resolve, reject) => {
      this.jpegs.push({
        resolve: () => {
          for (let row = 0; row < height; row++)
            for (let col = 0; col < width; col++)
              this.pixels[(y + row) * this.width + x + col] = jpeg[0]!;
          this.log.push(`jpeg ${x},${y} ${width}x${height}`);
          resolve();
        },
        reject,
      });
    });
  }
}

const le = (value: number) => [value & 0xff, value >> 8];
const size = (w: number, h: number) => new Uint8Array([1, ...le(w), ...le(h)]);
// A raw rectangle of one red value, or of one red value per pixel.
function raw(x: number, y: number, w: number, h: number, red: number | number[], short = 0) {
  const pixels = new Array<number>(Math.max(w * h * 4 - short, 0)).fill(255);
  for (let i = 0; i < pixels.length; i += 4)
    pixels[i] = typeof red === "number" ? red : red[i / 4]!;
  return new Uint8Array([2, ...le(x), ...le(y), ...le(w), ...le(h), ...pixels]);
}
const copy = (x: number, y: number, w: number, h: number, sx: number, sy: number) =>
  new Uint8Array([3, ...le(x), ...le(y), ...le(w), ...le(h), ...le(sx), ...le(sy)]);
const jpeg = (x: number, y: number, w: number, h: number, marker: number) =>
  new Uint8Array([4, ...le(x), ...le(y), ...le(w), ...le(h), marker, 0xd8]);

// Lets the queued promise callbacks run.
const flush = () => new Promise((resolve) => setTimeout(resolve));

function drawer() {
  const surface = new Surface();
  const sizes: string[] = [];
  const frames = new FrameDrawer(surface, (w, h) => sizes.push(`${w}x${h}`));
  return { surface, sizes, frames };
}

describe("FrameDrawer", () => {
  it("applies sizes, rectangles and copies in order, at once while no JPEG is pending", () => {
    const { surface, sizes, frames } = drawer();
    frames.push(size(4, 2));
    frames.push(raw(0, 0, 2, 1, 9));
    frames.push(copy(2, 1, 2, 1, 0, 0));
    expect(surface.log).toEqual(["size 4x2", "raw 0,0 2x1", "copy 0,0 -> 2,1 2x1"]);
    expect(surface.pixels).toEqual([9, 9, 0, 0, 0, 0, 9, 9]);
    expect(sizes).toEqual(["4x2"]);
  });

  it("skips what cannot be applied and draws what follows", () => {
    const { surface, frames } = drawer();
    frames.push(size(2, 2));
    frames.push(raw(0, 0, 0, 5, 1));
    frames.push(raw(0, 0, 2, 2, 3, 1));
    frames.push(new Uint8Array([9, 1, 2, 3]));
    frames.push(new Uint8Array([2, 0, 0]));
    frames.push(copy(0, 0, 0, 1, 1, 1));
    frames.push(raw(1, 1, 1, 1, 7));
    expect(surface.log).toEqual(["size 2x2", "raw 1,1 1x1"]);
    expect(surface.pixels).toEqual([0, 0, 0, 7]);
  });

  it("copies overlapping areas from the picture as it was", () => {
    const { surface, frames } = drawer();
    frames.push(size(1, 4));
    [1, 2, 3, 4].forEach((red, row) => frames.push(raw(0, row, 1, 1, red)));
    // A scroll down by one row, then up by two.
    frames.push(copy(0, 1, 1, 3, 0, 0));
    expect(surface.pixels).toEqual([1, 1, 2, 3]);
    frames.push(copy(0, 0, 1, 2, 0, 2));
    expect(surface.pixels).toEqual([2, 3, 2, 3]);
  });

  it("clears the surface with a size between rectangles", () => {
    const { surface, frames } = drawer();
    frames.push(size(2, 1));
    frames.push(raw(0, 0, 2, 1, 5));
    frames.push(size(2, 1));
    frames.push(raw(1, 0, 1, 1, 6));
    expect(surface.pixels).toEqual([0, 6]);
  });

  it("holds later messages back until a JPEG is drawn, so a raw rectangle stays on top", async () => {
    const { surface, frames } = drawer();
    frames.push(size(3, 1));
    frames.push(jpeg(0, 0, 3, 1, 4));
    frames.push(raw(1, 0, 1, 1, 8));
    frames.push(size(3, 1));
    frames.push(raw(2, 0, 1, 1, 9));
    await flush();
    expect(surface.log).toEqual(["size 3x1"]);
    surface.jpegs[0]!.resolve();
    await frames.settled();
    expect(surface.log).toEqual([
      "size 3x1",
      "jpeg 0,0 3x1",
      "raw 1,0 1x1",
      "size 3x1",
      "raw 2,0 1x1",
    ]);
    expect(surface.pixels).toEqual([0, 0, 9]);
    // With nothing pending, drawing is immediate again.
    frames.push(raw(0, 0, 1, 1, 1));
    expect(surface.pixels).toEqual([1, 0, 9]);
  });

  it("reads a message during push only: one that waits behind a JPEG keeps its own bytes", async () => {
    const { surface, frames } = drawer();
    // As a lent channel hands them on: views of one buffer that every message overwrites.
    const buffer = new Uint8Array(64);
    const lend = (message: Uint8Array) => {
      buffer.fill(0x77);
      buffer.set(message);
      return buffer.subarray(0, message.length);
    };
    frames.push(lend(size(3, 1)));
    frames.push(lend(raw(0, 0, 1, 1, 5)));
    frames.push(lend(jpeg(0, 0, 3, 1, 4)));
    frames.push(lend(raw(1, 0, 1, 1, 8)));
    frames.push(lend(copy(2, 0, 1, 1, 1, 0)));
    lend(raw(0, 0, 3, 1, 1));
    await flush();
    expect(surface.pixels).toEqual([5, 0, 0]);
    surface.jpegs[0]!.resolve();
    await frames.settled();
    expect(surface.log).toEqual([
      "size 3x1",
      "raw 0,0 1x1",
      "jpeg 0,0 3x1",
      "raw 1,0 1x1",
      "copy 1,0 -> 2,0 1x1",
    ]);
    expect(surface.pixels).toEqual([4, 8, 8]);
  });

  it("goes on after a JPEG that does not decode", async () => {
    const { surface, frames } = drawer();
    frames.push(size(2, 1));
    frames.push(jpeg(0, 0, 2, 1, 4));
    frames.push(raw(0, 0, 1, 1, 5));
    await flush();
    surface.jpegs[0]!.reject(new Error("bad JPEG"));
    await frames.settled();
    expect(surface.pixels).toEqual([5, 0]);
  });
});

// A canvas with a 2D context that keeps its pixels, as a browser's does, and logs every write. A JPEG
// "decodes" to its first byte as the red value of every pixel.
class FakeCanvas {
  screen = new Uint8ClampedArray(0);
  log: string[] = [];
  #width = 0;
  #height = 0;

  get width() {
    return this.#width;
  }
  set width(value: number) {
    this.#width = value;
    this.#clear();
  }
  get height() {
    return this.#height;
  }
  set height(value: number) {
    this.#height = value;
    this.#clear();
  }
  #clear() {
    this.screen = new Uint8ClampedArray(this.#width * this.#height * 4);
    for (let i = 3; i < this.screen.length; i += 4) this.screen[i] = 255;
  }

  context = {
    createImageData,
    putImageData: (
      image: ImageData,
      dx: number,
      dy: number,
      x: number,
      y: number,
      width: number,
      height: number,
    ) => {
      for (let row = y; row < y + height; row++)
        for (let col = x; col < x + width; col++)
          for (let byte = 0; byte < 4; byte++)
            this.screen[((dy + row) * this.#width + dx + col) * 4 + byte] =
              image.data[(row * image.width + col) * 4 + byte]!;
      this.log.push(`put ${x},${y} ${width}x${height}`);
    },
    drawImage: (image: { red: number }, x: number, y: number, width: number, height: number) => {
      for (let row = y; row < Math.min(y + height, this.#height); row++)
        for (let col = x; col < Math.min(x + width, this.#width); col++)
          this.screen[(row * this.#width + col) * 4] = image.red;
      this.log.push(`jpeg ${x},${y} ${width}x${height}`);
    },
    getImageData: (x: number, y: number, width: number, height: number) => {
      const data = new Uint8ClampedArray(width * height * 4);
      for (let row = 0; row < height; row++)
        data.set(
          this.screen.subarray(
            ((y + row) * this.#width + x) * 4,
            ((y + row) * this.#width + x + width) * 4,
          ),
          row * width * 4,
        );
      this.log.push(`read ${x},${y} ${width}x${height}`);
      return { data, width, height };
    },
  };

  // The red value of each pixel, row after row.
  reds() {
    return Array.from({ length: this.#width * this.#height }, (_, i) => this.screen[i * 4]!);
  }
}

describe("canvasTarget", () => {
  let animationFrames: FrameRequestCallback[] = [];
  const nextAnimationFrame = () => {
    const due = animationFrames;
    animationFrames = [];
    due.forEach((callback) => callback(0));
  };

  beforeEach(() => {
    animationFrames = [];
    vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => {
      animationFrames.push(callback);
      return animationFrames.length;
    });
    vi.stubGlobal("createImageBitmap", async (blob: Blob) => ({
      red: new Uint8Array(await blob.arrayBuffer())[0]!,
      close: () => {},
    }));
  });
  afterEach(() => vi.unstubAllGlobals());

  function onCanvas() {
    const canvas = new FakeCanvas();
    const target = canvasTarget(
      canvas as unknown as HTMLCanvasElement,
      canvas.context as unknown as CanvasRenderingContext2D,
    );
    return { canvas, frames: new FrameDrawer(target, () => {}), target };
  }

  it("writes the canvas once per animation frame, the box around what changed", () => {
    const { canvas, frames } = onCanvas();
    frames.push(size(4, 3));
    frames.push(raw(1, 0, 1, 1, 7));
    // Cut off at the right and bottom edges.
    frames.push(raw(2, 1, 3, 3, 9));
    expect(canvas.log).toEqual([]);
    nextAnimationFrame();
    expect(canvas.log).toEqual(["put 1,0 3x3"]);
    expect(canvas.reds()).toEqual([0, 7, 0, 0, 0, 0, 9, 9, 0, 0, 9, 9]);
    // What was never drawn inside the box stays opaque black.
    expect(canvas.screen.filter((_, i) => i % 4 === 3).every((alpha) => alpha === 255)).toBe(true);
    nextAnimationFrame();
    expect(canvas.log).toHaveLength(1);
    frames.push(raw(0, 2, 1, 1, 3));
    frames.push(raw(0, 0, 1, 1, 4));
    nextAnimationFrame();
    expect(canvas.log).toEqual(["put 1,0 3x3", "put 0,0 1x3"]);
    expect(canvas.reds()).toEqual([4, 7, 0, 0, 0, 0, 9, 9, 3, 0, 9, 9]);
  });

  it.each([3, 130])("copies every byte of a pixel, in rows %i pixels wide", (width) => {
    const { canvas, frames } = onCanvas();
    frames.push(size(width + 1, 2));
    const bytes = Array.from({ length: width * 2 * 4 }, (_, i) => (i * 7 + 1) & 255);
    frames.push(new Uint8Array([2, ...le(1), ...le(0), ...le(width), ...le(2), ...bytes]));
    nextAnimationFrame();
    const row = (r: number) => [0, 0, 0, 255, ...bytes.slice(r * width * 4, (r + 1) * width * 4)];
    expect(Array.from(canvas.screen)).toEqual([...row(0), ...row(1)]);
  });

  // On a 4 x 3 surface of the values 1 to 12.
  it.each([
    ["down one row", copy(0, 1, 4, 2, 0, 0), [1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8]],
    ["up one row", copy(0, 0, 4, 2, 0, 1), [5, 6, 7, 8, 9, 10, 11, 12, 9, 10, 11, 12]],
    ["right one column", copy(1, 0, 3, 3, 0, 0), [1, 1, 2, 3, 5, 5, 6, 7, 9, 9, 10, 11]],
    ["left one column", copy(0, 0, 3, 3, 1, 0), [2, 3, 4, 4, 6, 7, 8, 8, 10, 11, 12, 12]],
    ["down and right", copy(1, 1, 3, 2, 0, 0), [1, 2, 3, 4, 5, 1, 2, 3, 9, 5, 6, 7]],
    ["up and left", copy(0, 0, 3, 2, 1, 1), [6, 7, 8, 4, 10, 11, 12, 8, 9, 10, 11, 12]],
    ["cut off at the edges", copy(0, 1, 4, 3, 2, 0), [1, 2, 3, 4, 3, 4, 7, 8, 7, 8, 11, 12]],
  ])("copies overlapping areas from the picture as it was: %s", (_, move, expected) => {
    const { canvas, frames } = onCanvas();
    frames.push(size(4, 3));
    frames.push(raw(0, 0, 4, 3, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]));
    frames.push(move);
    nextAnimationFrame();
    expect(canvas.reds()).toEqual(expected);
    expect(canvas.log).toEqual(["put 0,0 4x3"]);
  });

  it("draws a JPEG between raw rectangles in order and keeps its pixels for later copies", async () => {
    const { canvas, frames } = onCanvas();
    frames.push(size(3, 2));
    frames.push(raw(0, 0, 3, 1, 1));
    frames.push(jpeg(0, 0, 2, 2, 4));
    frames.push(raw(1, 0, 1, 1, 8));
    frames.push(copy(2, 1, 1, 1, 0, 1));
    await frames.settled();
    // The rectangle before the JPEG reached the canvas first, so the JPEG covers it.
    expect(canvas.log).toEqual(["put 0,0 3x1", "jpeg 0,0 2x2", "read 0,0 2x2"]);
    nextAnimationFrame();
    expect(canvas.log.slice(3)).toEqual(["put 1,0 2x2"]);
    expect(canvas.reds()).toEqual([4, 8, 1, 4, 4, 4]);
  });

  it("starts a resized surface black and drops what was waiting for the canvas", () => {
    const { canvas, frames } = onCanvas();
    frames.push(size(2, 1));
    frames.push(raw(0, 0, 2, 1, 5));
    frames.push(size(3, 2));
    nextAnimationFrame();
    expect(canvas.log).toEqual([]);
    expect([canvas.width, canvas.height]).toEqual([3, 2]);
    frames.push(copy(1, 1, 2, 1, 0, 0));
    frames.push(raw(0, 1, 1, 1, 6));
    nextAnimationFrame();
    expect(canvas.log).toEqual(["put 0,1 3x1"]);
    expect(canvas.reds()).toEqual([0, 0, 0, 6, 0, 0]);
    // Nothing to draw on; later sizes draw again.
    frames.push(size(0, 0));
    frames.push(raw(0, 0, 1, 1, 7));
    nextAnimationFrame();
    frames.push(size(1, 1));
    frames.push(raw(0, 0, 1, 1, 7));
    nextAnimationFrame();
    expect(canvas.log).toEqual(["put 0,1 3x1", "put 0,0 1x1"]);
    expect(canvas.reds()).toEqual([7]);
  });

  it("leaves the canvas alone once closed, a write or a JPEG still waiting included", async () => {
    const { canvas, frames, target } = onCanvas();
    frames.push(size(2, 1));
    frames.push(raw(0, 0, 1, 1, 5));
    frames.push(jpeg(1, 0, 1, 1, 4));
    frames.push(size(3, 3));
    target.close();
    await frames.settled();
    nextAnimationFrame();
    expect(canvas.log).toEqual([]);
    expect([canvas.width, canvas.height]).toEqual([2, 1]);
  });
});
