import { useState } from "react";
import type { FileEntry } from "./fileEntry";

export interface ClickKeys {
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
}

export interface FileSelection {
  paths: ReadonlySet<string>;
  selected: FileEntry[];
  cursor: string | null;
  cursorIndex: number;
  selectOnly: (path: string) => void;
  // A click: Shift selects up to the anchor, Ctrl toggles, else the entry alone.
  click: (path: string, keys: ClickKeys) => void;
  // Moves the cursor to the entry at index (kept within the list), which it answers.
  moveCursor: (index: number, extend: boolean) => FileEntry | undefined;
  selectAll: () => void;
  clear: () => void;
}

// The selection, its anchor and the cursor over a pane's entries in their shown order; each folder
// entered starts with none.
export function useFileSelection(sorted: FileEntry[], visit: number): FileSelection {
  const [selection, setSelection] = useState<Set<string>>(new Set());
  const [anchor, setAnchor] = useState<string | null>(null);
  const [cursor, setCursor] = useState<string | null>(null);
  // Reset while rendering, so the new folder's entries never show with the old folder's selection.
  const [seenVisit, setSeenVisit] = useState(visit);
  if (seenVisit !== visit) {
    setSeenVisit(visit);
    setSelection(new Set());
    setCursor(null);
    setAnchor(null);
  }

  const selectOnly = (path: string) => {
    setSelection(new Set([path]));
    setAnchor(path);
    setCursor(path);
  };
  const selectRange = (from: string, to: string) => {
    const a = sorted.findIndex((e) => e.path === from);
    const b = sorted.findIndex((e) => e.path === to);
    if (a < 0 || b < 0) return selectOnly(to);
    const [low, high] = a < b ? [a, b] : [b, a];
    setSelection(new Set(sorted.slice(low, high + 1).map((e) => e.path)));
  };
  const click = (path: string, keys: ClickKeys) => {
    if (keys.shiftKey && anchor !== null) {
      selectRange(anchor, path);
    } else if (keys.ctrlKey || keys.metaKey) {
      setSelection((s) => {
        const next = new Set(s);
        if (next.has(path)) next.delete(path);
        else next.add(path);
        return next;
      });
      setAnchor(path);
    } else {
      setSelection(new Set([path]));
      setAnchor(path);
    }
    setCursor(path);
  };
  const moveCursor = (index: number, extend: boolean) => {
    const entry = sorted[Math.max(0, Math.min(sorted.length - 1, index))];
    if (!entry) return undefined;
    setCursor(entry.path);
    if (extend && anchor !== null) selectRange(anchor, entry.path);
    else selectOnly(entry.path);
    return entry;
  };

  return {
    paths: selection,
    selected: sorted.filter((entry) => selection.has(entry.path)),
    cursor,
    cursorIndex: sorted.findIndex((e) => e.path === cursor),
    selectOnly,
    click,
    moveCursor,
    selectAll: () => setSelection(new Set(sorted.map((e) => e.path))),
    clear: () => setSelection(new Set()),
  };
}
