// jsdom has no 2D canvas: the image a fake context's createImageData gives, transparent black.
export const createImageData = (width: number, height: number) => ({
  data: new Uint8ClampedArray(width * height * 4),
  width,
  height,
});
