// Reused memory for a terminal's output. The channel lends each message only while its handler runs,
// and xterm.js parses what it is written later, in slices of its own: each message is copied into
// slabs that are used again once the emulator has parsed every piece cut from them. A stream then
// leaves no array per message behind for the garbage collector.

interface Slab {
  bytes: Uint8Array;
  used: number;
  // Pieces handed on and not yet released.
  pending: number;
}

export class OutputPool {
  private current: Slab | null = null;
  private readonly free: Slab[] = [];

  constructor(private readonly slabBytes = 64 << 10) {}

  // Copies the message and hands it on in pieces, each with the function that gives its space back
  // (once the emulator has parsed it). A message longer than a slab's room is cut, also inside a
  // UTF-8 sequence: the emulator's decoder keeps its state from one write to the next.
  take(message: Uint8Array, hand: (piece: Uint8Array, release: () => void) => void): void {
    for (let at = 0; at < message.length;) {
      const slab = this.room();
      const length = Math.min(message.length - at, slab.bytes.length - slab.used);
      const piece = slab.bytes.subarray(slab.used, slab.used + length);
      piece.set(message.subarray(at, at + length));
      slab.used += length;
      slab.pending++;
      at += length;
      let released = false;
      hand(piece, () => {
        if (released) return;
        released = true;
        this.release(slab);
      });
    }
  }

  private room(): Slab {
    const slab = this.current;
    if (slab && slab.used < slab.bytes.length) return slab;
    const next = this.free.pop() ?? { bytes: new Uint8Array(this.slabBytes), used: 0, pending: 0 };
    next.used = 0;
    this.current = next;
    return next;
  }

  private release(slab: Slab): void {
    if (--slab.pending > 0) return;
    // The slab being filled starts again from its beginning; a full one waits in the free list.
    if (slab === this.current) slab.used = 0;
    else this.free.push(slab);
  }
}
