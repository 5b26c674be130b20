import type { IDisposable, IMarker, Terminal } from "@xterm/xterm";
import { findHighlights, mayHighlight } from "./highlightRules";

const maxLinesBack = 400;

// Colours important words of the remote output through decorations; the stored text stays as it is.
// While output streams, a frame scans only the rows on the screen, the rows that are drawn; what
// scrolled past unseen is scanned in the first frame without new output.
export class OutputHighlighter {
  private readonly subscriptions: IDisposable[] = [];
  // One marker per coloured line; its decorations go with it.
  private readonly lines = new Set<IMarker>();
  private scanStart: IMarker | undefined;
  // The first line that scrolled past unscanned, while there is one; disposed with its line.
  private backlog: IMarker | undefined;
  private parsed = false;
  private frame: number | undefined;

  constructor(private readonly term: Terminal) {
    this.subscriptions.push(
      term.onWriteParsed(() => {
        this.parsed = true;
        this.schedule();
      }),
      term.buffer.onBufferChange(() => this.moveScanStart()),
    );
  }

  dispose(): void {
    if (this.frame !== undefined) cancelAnimationFrame(this.frame);
    this.frame = undefined;
    this.subscriptions.forEach((s) => s.dispose());
    for (const marker of [...this.lines]) marker.dispose();
    this.scanStart?.dispose();
    this.backlog?.dispose();
  }

  private schedule(): void {
    if (this.frame !== undefined) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = undefined;
      this.scan();
    });
  }

  // A marker belongs to one buffer. Leaving the alternate screen restores the cursor only after this
  // event, so a marker at the cursor now would skip the lines written after the restore: the next
  // scan starts at the top of the screen instead.
  private moveScanStart(): void {
    this.scanStart?.dispose();
    this.scanStart = undefined;
    this.backlog?.dispose();
    this.backlog = undefined;
  }

  private scan(): void {
    const buffer = this.term.buffer.active;
    if (buffer.type === "alternate") return;
    const streaming = this.parsed;
    this.parsed = false;
    if (!streaming && this.backlog === undefined) return;
    const cursorLine = buffer.baseY + buffer.cursorY;
    const oldest = Math.max(cursorLine - maxLinesBack, 0);
    const previous = this.scanStart;
    let start =
      previous && !previous.isDisposed && previous.line >= 0 ? previous.line : buffer.viewportY;
    start = Math.max(start, oldest);
    if (streaming) {
      const screenTop = Math.max(cursorLine - this.term.rows + 1, 0);
      if (start < screenTop) this.backlog ??= this.term.registerMarker(start - cursorLine);
      start = Math.max(start, screenTop);
      // The frame after the output pauses scans the backlog.
      if (this.backlog) this.schedule();
    } else {
      // A backlog whose first line has left the buffer begins at the oldest line kept.
      const backlogLine = this.backlog?.isDisposed ? 0 : (this.backlog?.line ?? start);
      start = Math.max(Math.min(start, backlogLine), oldest);
      this.backlog?.dispose();
      this.backlog = undefined;
    }
    // The marks of the lines to be scanned again, by line, found in one pass over all marks.
    const earlier = new Map<number, IMarker[]>();
    for (const marker of this.lines) {
      if (marker.line < start || marker.line > cursorLine) continue;
      const onLine = earlier.get(marker.line);
      if (onLine) onLine.push(marker);
      else earlier.set(marker.line, [marker]);
    }
    for (let y = start; y <= cursorLine; y++) this.scanLine(y, cursorLine, earlier.get(y) ?? []);
    previous?.dispose();
    this.scanStart = this.term.registerMarker(0);
  }

  private scanLine(y: number, cursorLine: number, earlier: IMarker[]): void {
    for (const marker of earlier) marker.dispose();
    const buffer = this.term.buffer.active;
    const line = buffer.getLine(y);
    if (!line) return;
    // Most output matches no rule: the cells are only read for a line whose plain text does.
    if (!mayHighlight(line.translateToString(true))) return;
    let text = "";
    const columns: number[] = [];
    const defaultColour: boolean[] = [];
    const cell = buffer.getNullCell();
    for (let x = 0; x < line.length; x++) {
      if (!line.getCell(x, cell) || cell.getWidth() === 0) continue;
      const chars = cell.getChars() || " ";
      for (const char of chars) {
        text += char;
        columns.push(x);
        defaultColour.push(cell.isFgDefault());
      }
    }
    if (text.trim() === "") return;
    const matches = findHighlights(text, defaultColour);
    if (matches.length === 0) return;
    const marker = this.term.registerMarker(y - cursorLine);
    if (!marker) return;
    for (const match of matches) {
      const first = columns[match.start] ?? 0;
      const last = columns[match.end - 1] ?? first;
      this.term.registerDecoration({
        marker,
        x: first,
        width: last - first + 1,
        foregroundColor: match.color,
        layer: "top",
      });
    }
    this.lines.add(marker);
    marker.onDispose(() => this.lines.delete(marker));
  }
}
