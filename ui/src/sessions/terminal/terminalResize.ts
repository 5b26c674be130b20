// How long the emulator's size must stay the same before it is reported: a drag of the window or of
// the navigator's edge fits the emulator on every animation frame, and the remote side is told once.
export const RESIZE_SETTLE_MS = 150;

// Reports a terminal's size in cells once it has settled, and only when it differs from the size the
// remote side last heard of.
export class SettledSize {
  #sent: { cols: number; rows: number } | null = null;
  #timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly report: (cols: number, rows: number) => void) {}

  // The size the remote side was given by other means (the opening command).
  known(cols: number, rows: number): void {
    this.#sent = { cols, rows };
  }

  changed(cols: number, rows: number): void {
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = setTimeout(() => {
      this.#timer = null;
      if (this.#sent?.cols === cols && this.#sent.rows === rows) return;
      this.#sent = { cols, rows };
      this.report(cols, rows);
    }, RESIZE_SETTLE_MS);
  }

  dispose(): void {
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = null;
  }
}
