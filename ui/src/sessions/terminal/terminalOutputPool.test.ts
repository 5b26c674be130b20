import { Terminal } from "@xterm/xterm";
import { describe, expect, it } from "vitest";
import { OutputPool } from "./terminalOutputPool";

interface Handed {
  piece: Uint8Array;
  copy: Uint8Array;
  release: () => void;
}

function message(length: number, seed: number): Uint8Array {
  const bytes = new Uint8Array(length);
  for (let i = 0; i < length; i++) bytes[i] = (seed * 31 + i * 7) & 0xff;
  return bytes;
}

const joined = (pieces: Uint8Array[]) => {
  const all = new Uint8Array(pieces.reduce((sum, p) => sum + p.length, 0));
  let at = 0;
  for (const piece of pieces) {
    all.set(piece, at);
    at += piece.length;
  }
  return all;
};

describe("OutputPool", () => {
  // The emulator parses late: each piece must still hold its bytes when it is parsed, however many
  // messages came after it, and the pieces together are the messages in order.
  it.each([
    { name: "small messages", sizes: [1, 5, 100, 7, 16, 3], slab: 16 },
    { name: "a message exactly a slab", sizes: [16, 16, 16], slab: 16 },
    { name: "messages longer than a slab", sizes: [40, 3, 33, 17], slab: 16 },
    { name: "the view's sizes", sizes: [65536, 4096, 131072, 1], slab: 65536 },
  ])("keeps unparsed pieces intact: $name", ({ sizes, slab }) => {
    const pool = new OutputPool(slab);
    const handed: Handed[] = [];
    const sent = sizes.map((size, i) => message(size, i));
    // The lent view is overwritten right after the handler returns, as the channel's buffer is.
    const lent = new Uint8Array(Math.max(...sizes));
    for (const bytes of sent) {
      lent.set(bytes);
      pool.take(lent.subarray(0, bytes.length), (piece, release) =>
        handed.push({ piece, copy: piece.slice(), release }),
      );
      lent.fill(0xee);
    }
    for (const { piece, copy, release } of handed) {
      expect(piece).toEqual(copy);
      release();
    }
    expect(joined(handed.map((h) => h.copy))).toEqual(joined(sent));
  });

  it("does not reuse a slab while a piece of it is unparsed", () => {
    const pool = new OutputPool(8);
    const handed: Handed[] = [];
    const take = (bytes: Uint8Array) =>
      pool.take(bytes, (piece, release) => handed.push({ piece, copy: piece.slice(), release }));
    take(message(8, 1));
    take(message(8, 2));
    // The second slab's piece is parsed, the first's is not: only the second may be used again.
    handed[1].release();
    for (let i = 3; i < 20; i++) take(message(8, i));
    expect(handed[0].piece).toEqual(handed[0].copy);
    const second = handed[1].piece.buffer;
    expect(handed.slice(2).some((h) => h.piece.buffer === second)).toBe(true);
    expect(handed.slice(2).every((h) => h.piece.buffer !== handed[0].piece.buffer)).toBe(true);
  });

  it("keeps to its slabs when the emulator keeps up", () => {
    const pool = new OutputPool(1024);
    const buffers = new Set<ArrayBufferLike>();
    const held: Array<() => void> = [];
    for (let i = 0; i < 500; i++) {
      pool.take(message(100 + (i % 300), i), (piece, release) => {
        buffers.add(piece.buffer);
        held.push(release);
      });
      // Three pieces wait for the parser at any time: at most 1.2 KiB, over two slabs and the one
      // being filled.
      while (held.length > 3) held.shift()?.();
    }
    expect(buffers.size).toBeLessThanOrEqual(3);
  });

  it("releases a piece once, however often its callback runs", () => {
    const pool = new OutputPool(4);
    const handed: Handed[] = [];
    const take = (bytes: Uint8Array) =>
      pool.take(bytes, (piece, release) => handed.push({ piece, copy: piece.slice(), release }));
    take(message(2, 1));
    take(message(2, 2));
    handed[0].release();
    handed[0].release();
    // The slab still holds the second, unparsed piece.
    take(message(4, 3));
    expect(handed[1].piece).toEqual(handed[1].copy);
  });

  // Pieces cut inside a UTF-8 sequence, written as the view writes them: the emulator's decoder
  // carries the sequence over from one write to the next.
  it.each([1, 2, 3, 5])(
    "shows text cut inside UTF-8 sequences (slabs of %i bytes)",
    async (slab) => {
      const term = new Terminal({ cols: 40, rows: 2, allowProposedApi: true });
      const pool = new OutputPool(slab);
      const text = "Grüße €5 😀 ok";
      const bytes = new TextEncoder().encode(text);
      // Messages themselves split inside sequences too.
      const parsed: Promise<void>[] = [];
      for (const [from, to] of [
        [0, 3],
        [3, 10],
        [10, bytes.length],
      ]) {
        pool.take(bytes.subarray(from, to), (piece, release) =>
          parsed.push(
            new Promise((resolve) =>
              term.write(piece, () => {
                release();
                resolve();
              }),
            ),
          ),
        );
      }
      await Promise.all(parsed);
      expect(term.buffer.active.getLine(0)?.translateToString(true)).toBe(text);
      term.dispose();
    },
  );
});
