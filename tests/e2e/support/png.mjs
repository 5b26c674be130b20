// Just enough of PNG to look at a WebDriver screenshot: 8-bit RGB or RGBA, not interlaced.
import { inflateSync } from 'node:zlib'

function paeth(left, up, upLeft) {
  const p = left + up - upLeft
  const pa = Math.abs(p - left)
  const pb = Math.abs(p - up)
  const pc = Math.abs(p - upLeft)
  if (pa <= pb && pa <= pc) return left
  return pb <= pc ? up : upLeft
}

export function decodePng(buffer) {
  let offset = 8
  let header
  const data = []
  while (offset < buffer.length) {
    const length = buffer.readUInt32BE(offset)
    const type = buffer.toString('latin1', offset + 4, offset + 8)
    const body = buffer.subarray(offset + 8, offset + 8 + length)
    if (type === 'IHDR')
      header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9], interlace: body[12] }
    if (type === 'IDAT') data.push(body)
    offset += 12 + length
  }
  if (!header || header.depth !== 8 || header.interlace !== 0 || ![2, 6].includes(header.colour))
    throw new Error(`unsupported PNG ${JSON.stringify(header)}`)
  const channels = header.colour === 6 ? 4 : 3
  const stride = header.width * channels
  const raw = inflateSync(Buffer.concat(data))
  const pixels = Buffer.alloc(stride * header.height)
  for (let y = 0; y < header.height; y++) {
    const filter = raw[y * (stride + 1)]
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1))
    for (let x = 0; x < stride; x++) {
      const left = x >= channels ? pixels[y * stride + x - channels] : 0
      const up = y > 0 ? pixels[(y - 1) * stride + x] : 0
      const upLeft = y > 0 && x >= channels ? pixels[(y - 1) * stride + x - channels] : 0
      const predictor = [0, left, up, (left + up) >> 1, paeth(left, up, upLeft)][filter]
      pixels[y * stride + x] = (line[x] + predictor) & 0xff
    }
  }
  return { width: header.width, height: header.height, channels, pixels }
}

// How many different RGB colours the image holds; a blank capture has one or two.
export function colourCount({ pixels, channels }) {
  const colours = new Set()
  for (let i = 0; i < pixels.length; i += channels) colours.add((pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2])
  return colours.size
}
