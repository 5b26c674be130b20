import { Search } from "lucide-react";
import { Dialog } from "radix-ui";
import { useId, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { returnFocus } from "../keyboard/focusReturn";
import { helpSectionLabel } from "../help/helpSections";
import { helpTopics } from "../help/helpTopics";
import {
  buildHelpItems,
  paletteIndexFor,
  type PaletteItem,
  type PaletteSources,
} from "./paletteItems";
import {
  headingHeight,
  itemHeight,
  layoutPalette,
  listMaxHeight,
  listPadding,
  movedIndex,
  paletteMoveFor,
  rowsInView,
  type PaletteRow,
} from "./paletteList";
import { indexPalette, searchPalette } from "./paletteMatch";
import { PaletteOption } from "./PaletteOption";

const helpIndex = indexPalette(buildHelpItems(helpTopics, helpSectionLabel));

// Rows mounted beyond the visible band on either side.
const overscan = 4 * itemHeight;

export interface PalettePanelProps {
  sources: PaletteSources;
  query: string;
  onQueryChange: (query: string) => void;
  // True when the item gave the keyboard to what it showed.
  onRun: (item: PaletteItem) => boolean;
}

// The open palette: mounted on opening, so the focus it found then is where it returns.
export function PalettePanel({ sources, query, onQueryChange, onRun }: PalettePanelProps) {
  const [opener] = useState(() => document.activeElement);
  const searchIndex = useMemo(() => paletteIndexFor(sources), [sources]);
  const matches = useMemo(() => searchPalette(searchIndex, helpIndex, query), [searchIndex, query]);
  const layout = useMemo(() => layoutPalette(matches), [matches]);
  // The highlighted item's value; null stands for the first match.
  const [highlight, setHighlight] = useState<string | null>(null);
  const index = useMemo(() => {
    if (highlight === null) return 0;
    return Math.max(
      0,
      matches.findIndex((item) => item.value === highlight),
    );
  }, [matches, highlight]);
  const [scrollTop, setScrollTop] = useState(0);
  const list = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const keyboardGiven = useRef(false);
  const runItem = (item: PaletteItem) => {
    keyboardGiven.current = onRun(item);
  };
  const listId = useId();
  const optionId = (i: number) => `${listId}-${i}`;

  const scrollTo = (top: number) => {
    if (list.current) list.current.scrollTop = top;
    setScrollTop(top);
  };

  const reveal = (i: number) => {
    const el = list.current;
    if (!el) return;
    const height = el.clientHeight || listMaxHeight;
    const top = layout.itemTop[i];
    const groupFirst = i === 0 || matches[i - 1].group !== matches[i].group;
    const above = groupFirst ? top - headingHeight - (i === 0 ? listPadding : 0) : top;
    if (above < el.scrollTop) scrollTo(above);
    else if (top + itemHeight > el.scrollTop + height) scrollTo(top + itemHeight - height);
  };

  const changeQuery = (text: string) => {
    onQueryChange(text);
    setHighlight(null);
    scrollTo(0);
  };

  const keyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.nativeEvent.isComposing) return;
    if (event.key === "Enter") {
      event.preventDefault();
      const item = matches[index];
      if (item) runItem(item);
      return;
    }
    const move = paletteMoveFor(event);
    if (!move) return;
    event.preventDefault();
    if (matches.length === 0) return;
    const next = movedIndex(matches, index, move);
    setHighlight(matches[next].value);
    reveal(next);
  };

  const visible: PaletteRow[] = rowsInView(
    layout.rows,
    scrollTop - overscan,
    scrollTop + listMaxHeight + overscan,
  );
  // The highlighted item stays mounted, so that the input can always point at it.
  if (matches.length > 0 && !visible.some((row) => row.kind === "item" && row.index === index))
    visible.push({ kind: "item", index, top: layout.itemTop[index] });

  return (
    <Dialog.Portal>
      <Dialog.Overlay className="fixed inset-0 z-[60] bg-black/35 backdrop-blur-[2px]" />
      <Dialog.Content
        aria-describedby={undefined}
        // A native session window taking the focus must not close the palette.
        onFocusOutside={(event) => event.preventDefault()}
        // The kept query is selected, so that typing replaces it.
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          input.current?.focus();
          input.current?.select();
        }}
        onCloseAutoFocus={(event) => {
          event.preventDefault();
          // The session an item showed keeps the keyboard it was given; the opener may be in
          // another tab.
          if (!keyboardGiven.current) returnFocus(opener);
        }}
        className="fixed left-1/2 top-[14vh] z-[60] w-[min(620px,calc(100vw-48px))] -translate-x-1/2 animate-pop-in overflow-hidden rounded-2xl bg-surface-2 shadow-dialog outline-none"
      >
        <Dialog.Title className="sr-only">Suchen & Befehle</Dialog.Title>
        <div className="flex h-12 items-center gap-2.5 border-b border-line px-4">
          <Search aria-hidden="true" className="size-4 shrink-0 text-fg-subtle" />
          <input
            ref={input}
            role="combobox"
            aria-expanded="true"
            aria-controls={listId}
            aria-autocomplete="list"
            aria-activedescendant={matches.length > 0 ? optionId(index) : undefined}
            spellCheck={false}
            autoComplete="off"
            value={query}
            onChange={(event) => changeQuery(event.target.value)}
            onKeyDown={keyDown}
            placeholder="Verbindung, Projekt oder Befehl suchen…"
            className="h-full min-w-0 flex-1 bg-transparent text-[14px] text-fg outline-none placeholder:text-fg-subtle"
          />
        </div>
        {matches.length === 0 ? (
          <div className="px-3 py-6 text-center text-[12.5px] text-fg-muted">Nichts gefunden.</div>
        ) : (
          <div
            ref={list}
            id={listId}
            role="listbox"
            aria-label="Suchen & Befehle"
            onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}
            className="max-h-[380px] overflow-y-auto"
          >
            <div className="relative" style={{ height: layout.height }}>
              {visible.map((row) =>
                row.kind === "heading" ? (
                  <div
                    key={`group:${row.group}`}
                    role="presentation"
                    style={{ top: row.top }}
                    className="absolute inset-x-1.5 flex h-7 items-end px-2.5 pb-1 text-[11px] font-semibold uppercase tracking-wider text-fg-subtle"
                  >
                    {row.group}
                  </div>
                ) : (
                  <PaletteOption
                    key={matches[row.index].value}
                    id={optionId(row.index)}
                    item={matches[row.index]}
                    highlighted={row.index === index}
                    top={row.top}
                    onHighlight={() => setHighlight(matches[row.index].value)}
                    onRun={() => runItem(matches[row.index])}
                  />
                ),
              )}
            </div>
          </div>
        )}
      </Dialog.Content>
    </Dialog.Portal>
  );
}
