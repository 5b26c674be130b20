// A window's pixels as the X server shows them, captured with xwd. Just enough of the XWD format
// for a TrueColor screen of 24 or 32 bits per pixel.
import { execFileSync } from "node:child_process";

export function captureWindow(display, windowId) {
  const file = execFileSync("xwd", ["-silent", "-id", windowId, "-display", display], {
    maxBuffer: 64 * 1024 * 1024,
  });
  // The header is written most significant byte first; the pixels in the byte order it names.
  const field = (index) => file.readUInt32BE(index * 4);
  const [headerSize, format, width, height, byteOrder, bitsPerPixel, bytesPerLine, colours] = [
    field(0),
    field(2),
    field(4),
    field(5),
    field(7),
    field(11),
    field(12),
    field(19),
  ];
  const masks = [field(14), field(15), field(16)];
  if (format !== 2 || ![24, 32].includes(bitsPerPixel))
    throw new Error(`unsupported capture: format ${format}, ${bitsPerPixel} bits per pixel`);
  const start = headerSize + colours * 12;
  const bytes = bitsPerPixel / 8;
  const rgb = new Uint32Array(width * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = start + y * bytesPerLine + x * bytes;
      let value = 0;
      for (let i = 0; i < bytes; i++) {
        const byte = file[at + (byteOrder === 0 ? i : bytes - 1 - i)];
        value += byte * 2 ** (8 * i);
      }
      rgb[y * width + x] = (value & (masks[0] | masks[1] | masks[2])) >>> 0;
    }
  }
  return { width, height, rgb };
}

// How many different colours the capture holds; a blank window has one or two.
export function colourCount({ rgb }) {
  return new Set(rgb).size;
}
