import { describe, expect, it } from "vitest";
import { FrameDrawer, type FrameTarget } from "./vncFrames";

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
  putPixels(
    rgba: Uint8ClampedArray<ArrayBuffer>,
    x: number,
    y: number,
    width: number,
    height: number,
  ) {
    for (let row = 0; row < height; row++)
      for (let col = 0; col < width; col++)
        this.pixels[(y + row) * this.width + x + col] = rgba[(row * width + col) * 4]!;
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
function raw(x: number, y: number, w: number, h: number, red: number, short = 0) {
  const pixels = new Array<number>(Math.max(w * h * 4 - short, 0)).fill(255);
  for (let i = 0; i < pixels.length; i += 4) pixels[i] = red;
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
