import { KeyRound } from "lucide-react";
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type MouseEvent,
} from "react";
import { useShallow } from "zustand/react/shallow";
import { AppCommands } from "../commands/appCommands";
import { ContextMenu, type MenuEntry } from "../components/ui/menu";
import { afterPaint } from "../lib/afterPaint";
import { useSessionStore } from "../stores/sessionStore";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import { CredentialRow } from "./CredentialRow";
import { CredentialsSection } from "./CredentialsSection";
import { NavigatorSectionHeader } from "./NavigatorSectionHeader";
import { createMenuEntries, credentialMenuEntries, nodeMenuEntries } from "./navigatorMenus";
import {
  buildNavigatorRows,
  searchTextsOf,
  type NavigatorRow,
  type NavigatorSection,
} from "./navigatorRows";
import { NodeRow, toggleRow } from "./NodeRow";

const headerHeight = 28;
const rowHeight = 30;
const overscan = 8;

type ListItem =
  | { kind: "header"; section: NavigatorSection; top: number }
  | { kind: "row"; row: NavigatorRow; index: number; top: number };

// Rows with a header before the first row of each section, with their offsets, so that only
// the rows in view are mounted however large the inventory is.
function layoutItems(rows: readonly NavigatorRow[]): {
  items: ListItem[];
  // Position in `items` of each row, by the row's index.
  itemOf: number[];
  height: number;
} {
  const items: ListItem[] = [];
  const itemOf: number[] = new Array<number>(rows.length);
  let top = 0;
  let section: NavigatorSection | null = null;
  rows.forEach((row, index) => {
    if (row.section !== section) {
      section = row.section;
      items.push({ kind: "header", section, top });
      top += headerHeight;
    }
    itemOf[index] = items.length;
    items.push({ kind: "row", row, index, top });
    top += rowHeight;
  });
  return { items, itemOf, height: top };
}

function firstVisible(items: readonly ListItem[], offset: number): number {
  let lo = 0;
  let hi = items.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (items[mid].top < offset) lo = mid + 1;
    else hi = mid;
  }
  return Math.max(0, lo - 1);
}

function menuFor(row: NavigatorRow | null): MenuEntry[] {
  if (!row) return createMenuEntries(null);
  if (row.cred?.type === "item") return credentialMenuEntries(row.cred.id);
  if (row.cred?.type === "folder") {
    const tenant = row.ref;
    return [
      {
        type: "item",
        label: "Neue Credentials (Projekt)…",
        icon: <KeyRound />,
        onSelect: () => AppCommands.newCredential(tenant),
      },
    ];
  }
  return nodeMenuEntries(row.ref);
}

function useNavigatorRows(): {
  rows: NavigatorRow[];
  filter: string;
  loaded: boolean;
  empty: boolean;
} {
  const lists = useTreeStore(
    useShallow(({ tenants, folders, connections, credentials, loaded }) => ({
      tenants,
      folders,
      connections,
      credentials,
      loaded,
    })),
  );
  const { expanded, filter } = useUiStore(
    useShallow(({ expanded, filter }) => ({ expanded, filter })),
  );
  const { sessions, order } = useSessionStore(
    useShallow(({ sessions, order }) => ({ sessions, order })),
  );
  const rows = useMemo(
    () => buildNavigatorRows({ ...lists, expanded, filter, sessions, order }),
    [lists, expanded, filter, sessions, order],
  );
  // The filter's texts are built once the tree has been painted, so that the first keystroke
  // in the filter does not pay for a large inventory.
  const { connections } = lists;
  useEffect(() => afterPaint(() => searchTextsOf(connections)), [connections]);
  return {
    rows,
    filter,
    loaded: lists.loaded,
    empty: lists.loaded && lists.tenants.length === 0,
  };
}

export function NavigatorTree() {
  const { rows, filter, loaded, empty } = useNavigatorRows();
  const selected = useUiStore((s) => s.selected);
  const focusRequest = useUiStore((s) => s.navigatorFocus);
  const [focusedKey, setFocusedKey] = useState<string | null>(null);
  // The row that takes the keyboard focus once it is rendered; a fresh object each time.
  const [domFocus, setDomFocus] = useState<{ key: string } | null>(null);
  const [menuRow, setMenuRow] = useState<NavigatorRow | null>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ scrollTop: 0, height: window.innerHeight, listTop: 0 });
  const { items, itemOf, height } = useMemo(() => layoutItems(rows), [rows]);

  const measure = useCallback(() => {
    const el = scroller.current;
    if (!el) return;
    const next = {
      scrollTop: el.scrollTop,
      height: el.clientHeight || window.innerHeight,
      listTop: list.current?.offsetTop ?? 0,
    };
    setView((v) =>
      v.scrollTop === next.scrollTop && v.height === next.height && v.listTop === next.listTop
        ? v
        : next,
    );
  }, []);
  useLayoutEffect(() => {
    measure();
    const el = scroller.current;
    if (!el) return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    if (el.firstElementChild) observer.observe(el.firstElementChild);
    return () => observer.disconnect();
  }, [measure, empty]);

  const selectedIndex = selected
    ? rows.findIndex((r) => !r.cred && r.ref.kind === selected.kind && r.ref.id === selected.id)
    : -1;
  const currentIndex = (() => {
    const focused = focusedKey === null ? -1 : rows.findIndex((r) => r.key === focusedKey);
    return focused >= 0 ? focused : selectedIndex;
  })();

  const scrollIntoView = (index: number) => {
    const item = items[itemOf[index]];
    const el = scroller.current;
    if (!item || !el) return;
    const top = view.listTop + item.top;
    const height = el.clientHeight || view.height;
    let scrollTop = el.scrollTop;
    if (top < scrollTop) scrollTop = top;
    else if (top + rowHeight > scrollTop + height) scrollTop = top + rowHeight - height;
    if (scrollTop === el.scrollTop) return;
    el.scrollTop = scrollTop;
    setView((v) => ({ ...v, scrollTop }));
  };

  // Gives the row the keyboard focus, without activating it.
  const takeFocus = (index: number) => {
    const row = rows[index];
    if (!row) return;
    setFocusedKey(row.key);
    setDomFocus({ key: row.key });
    scrollIntoView(index);
  };

  const focusIndex = (index: number) => {
    const row = rows[index];
    if (!row) return;
    takeFocus(index);
    if (!row.cred) AppCommands.activate(row.ref);
  };

  useLayoutEffect(() => {
    if (!domFocus) return;
    const mounted = scroller.current?.querySelectorAll<HTMLElement>("[data-row-key]") ?? [];
    const el = [...mounted].find((row) => row.dataset.rowKey === domFocus.key);
    el?.focus({ preventScroll: true });
  }, [domFocus]);

  // A focus asked for from outside: after a dialog, the palette, unlocking, showing the
  // navigator, or ArrowDown in the filter.
  useEffect(() => {
    if (!focusRequest || !loaded) return;
    useUiStore.getState().navigatorFocusTaken();
    if (focusRequest === "first") return focusIndex(0);
    if (selectedIndex >= 0) takeFocus(selectedIndex);
    else scroller.current?.focus({ preventScroll: true });
    // Runs for a new request only; the rows of that moment decide.
  }, [focusRequest, loaded]);

  // A new filter shows its results from the top.
  const shownFilter = useRef(filter);
  useLayoutEffect(() => {
    if (shownFilter.current === filter) return;
    shownFilter.current = filter;
    if (scroller.current) scroller.current.scrollTop = 0;
    setView((v) => (v.scrollTop === 0 ? v : { ...v, scrollTop: 0 }));
  }, [filter]);

  const keyDown = (event: KeyboardEvent) => {
    const row = rows[currentIndex] as NavigatorRow | undefined;
    const step = (delta: number) =>
      focusIndex(
        currentIndex < 0 ? 0 : Math.min(rows.length - 1, Math.max(0, currentIndex + delta)),
      );
    switch (event.key) {
      case "ArrowDown":
        step(1);
        break;
      case "ArrowUp":
        step(-1);
        break;
      case "ArrowRight":
        if (row?.expandable && !row.expanded) toggleRow(row);
        else step(1);
        break;
      case "ArrowLeft":
        if (row?.expandable && row.expanded) toggleRow(row);
        break;
      case "Enter":
        if (row?.cred?.type === "item") AppCommands.editCredential(row.cred.id);
        else if (row?.ref.kind === "connection") AppCommands.connect(row.ref.id);
        else if (row) toggleRow(row);
        break;
      case "F2":
        if (row?.cred?.type === "item") AppCommands.editCredential(row.cred.id);
        else if (row && !row.cred) AppCommands.edit(row.ref);
        break;
      case "Delete":
        if (row?.cred?.type === "item") AppCommands.removeCredential(row.cred.id);
        else if (row && !row.cred) AppCommands.remove(row.ref);
        break;
      default:
        return;
    }
    event.preventDefault();
  };

  const pickMenuRow = (event: MouseEvent) => {
    const key = (event.target as Element).closest("[data-row-key]")?.getAttribute("data-row-key");
    setMenuRow(rows.find((r) => r.key === key) ?? null);
  };
  const menuOpenChange = (open: boolean) => {
    const ui = useUiStore.getState();
    if (open) ui.popupOpened();
    else ui.popupClosed();
  };

  if (empty)
    return (
      <div className="min-h-0 flex-1 overflow-y-auto py-1">
        <CredentialsSection />
        <div className="px-4 py-6 text-center text-[12.5px] text-fg-muted">
          <p>Noch keine Projekte angelegt.</p>
          <button
            type="button"
            onClick={AppCommands.newTenant}
            className="mt-1 text-accent hover:underline"
          >
            Erstes Projekt anlegen
          </button>
        </div>
      </div>
    );

  const offset = view.scrollTop - view.listTop;
  const start = Math.max(0, firstVisible(items, offset) - overscan);
  let end = start;
  while (end < items.length && items[end].top < offset + view.height) end++;
  end = Math.min(items.length, end + overscan);
  const shown = items.slice(start, end);
  // The current row stays mounted while scrolled away, so that it keeps the keyboard focus and
  // Tab still reaches the list through it.
  const currentItem = currentIndex >= 0 ? itemOf[currentIndex] : -1;
  if (currentItem >= 0 && (currentItem < start || currentItem >= end))
    shown.push(items[currentItem]);

  return (
    <ContextMenu entries={menuFor(menuRow)} onOpenChange={menuOpenChange}>
      <div
        ref={scroller}
        role="tree"
        aria-label="Navigator"
        // With a current row, Tab reaches the list through that row.
        tabIndex={currentIndex >= 0 ? -1 : 0}
        onKeyDown={keyDown}
        onScroll={measure}
        onContextMenuCapture={pickMenuRow}
        className="min-h-0 flex-1 overflow-y-auto py-1 outline-none"
      >
        <CredentialsSection />
        <div ref={list} className="relative" style={{ height }}>
          {shown.map((item) => (
            <div
              key={item.kind === "header" ? `header:${item.section}` : item.row.key}
              className="absolute inset-x-0"
              style={{ top: item.top }}
            >
              {item.kind === "header" ? (
                <NavigatorSectionHeader section={item.section} />
              ) : item.row.cred ? (
                <CredentialRow
                  row={item.row}
                  current={item.index === currentIndex}
                  focused={item.index === currentIndex && focusedKey !== null}
                  onFocusRow={setFocusedKey}
                />
              ) : (
                <NodeRow
                  row={item.row}
                  current={item.index === currentIndex}
                  focused={item.index === currentIndex && focusedKey !== null}
                  onFocusRow={setFocusedKey}
                />
              )}
            </div>
          ))}
        </div>
        {rows.length === 0 && (
          <p className="px-4 py-3 text-[12.5px] text-fg-muted">Keine Treffer.</p>
        )}
      </div>
    </ContextMenu>
  );
}
