import { ArrowDown, ArrowLeft, ArrowRight, ArrowUp, FolderPlus, RefreshCw } from "lucide-react";
import {
  useImperativeHandle,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type MouseEvent,
  type PointerEvent,
  type ReactNode,
  type Ref,
} from "react";
import { cx } from "../components/ui/cx";
import { IconButton } from "../components/ui/iconButton";
import { ContextMenu } from "../components/ui/menu";
import { Spinner } from "../components/ui/spinner";
import { startDrag, useDropTarget } from "../navigator/dragDrop";
import { useUiStore } from "../stores/uiStore";
import { entriesLabel } from "./entriesLabel";
import type { FileEntry, Place } from "./fileEntry";
import { EntryIcon } from "./fileIcons";
import { fileListCommand, type FileListCommand } from "./fileListKeys";
import { fileMenuEntries } from "./fileMenu";
import { FileRow, fileRowHeight } from "./FileRow";
import { isFilesPayload, type FilesPayload } from "./filesPayload";
import { placesLabel, type FileSource } from "./fileSource";
import { nextSortOrder, sortEntries, type SortKey, type SortOrder } from "./fileSort";
import { formatBytes } from "./formatBytes";
import { NameField } from "./NameField";
import { useFileActions } from "./useFileActions";
import { useFileSelection } from "./useFileSelection";
import { useFolderHistory } from "./useFolderHistory";

export interface FilePaneHandle {
  path: string;
  entries: FileEntry[];
  refresh: () => Promise<void>;
  focus: () => void;
}

export interface FilePaneProps {
  source: FileSource;
  initialPath: string;
  title: ReactNode;
  places: Place[];
  active: boolean;
  onActivate: () => void;
  onSendToOther: (entries: FileEntry[]) => void;
  onReceive: (payload: FilesPayload, targetFolder: string) => void;
  onOpenFile: (entry: FileEntry) => void;
  ref?: Ref<FilePaneHandle>;
}

const newFolderEntry: FileEntry = {
  name: "Neuer Ordner",
  path: "",
  isDir: true,
  isLink: false,
  size: 0,
  modified: null,
  permissions: null,
};

export function FilePane({
  source,
  initialPath,
  title,
  places,
  active,
  onActivate,
  onSendToOther,
  onReceive,
  onOpenFile,
  ref,
}: FilePaneProps) {
  const folder = useFolderHistory(source, initialPath);
  const {
    path,
    entries,
    loading,
    address,
    setAddress,
    navigate,
    goBack,
    goForward,
    goUp,
    refresh,
  } = folder;
  const [sort, setSort] = useState<SortOrder>({ key: "name", ascending: true });
  const sorted = useMemo(() => sortEntries(entries, sort), [entries, sort]);
  const selection = useFileSelection(sorted, folder.visit);
  const { selected: selectedEntries, cursor, selectOnly } = selection;
  const listRef = useRef<HTMLDivElement>(null);
  const paneRef = useRef<HTMLDivElement>(null);

  const inPlaces = path === "";
  const placeByPath = useMemo(() => new Map(places.map((p) => [p.path, p])), [places]);
  const focusList = () => listRef.current?.focus();
  const actions = useFileActions({
    source,
    path,
    entries,
    selected: selectedEntries,
    refresh,
    selectOnly,
    focusList,
  });
  const { renaming, creating, remove, startRename, startCreate } = actions;

  useImperativeHandle(
    ref,
    () => ({ path: path ?? "", entries, refresh, focus: () => listRef.current?.focus() }),
    [path, entries, refresh],
  );

  const activate = (entry: FileEntry) => {
    if (entry.isDir) void navigate(entry.path);
    else onOpenFile(entry);
  };

  const clickRow = (event: MouseEvent, entry: FileEntry) => {
    onActivate();
    // The keys act on the list, so a click on a row gives it the focus whatever held it before.
    listRef.current?.focus();
    selection.click(entry.path, event);
  };

  const moveCursor = (index: number, extend: boolean) => {
    const entry = selection.moveCursor(index, extend);
    if (!entry) return;
    listRef.current
      ?.querySelector(`[data-path="${CSS.escape(entry.path)}"]`)
      ?.scrollIntoView({ block: "nearest" });
  };

  const perform: Record<FileListCommand, (extend: boolean) => void> = {
    next: (extend) => moveCursor(selection.cursorIndex + 1, extend),
    previous: (extend) =>
      moveCursor(selection.cursorIndex < 0 ? 0 : selection.cursorIndex - 1, extend),
    first: (extend) => moveCursor(0, extend),
    last: (extend) => moveCursor(sorted.length - 1, extend),
    open: () => {
      const entry = selection.cursorIndex >= 0 ? sorted[selection.cursorIndex] : undefined;
      if (entry) activate(entry);
    },
    parent: goUp,
    back: () => void goBack(),
    forward: () => void goForward(),
    delete: remove,
    rename: () => startRename(cursor),
    send: () => {
      if (selectedEntries.length > 0) onSendToOther(selectedEntries);
      else void refresh();
    },
    newFolder: startCreate,
    selectAll: selection.selectAll,
    refresh: () => void refresh(),
  };
  const onListKey = (event: KeyboardEvent) => {
    if (renaming !== null || creating) return;
    const command = fileListCommand(event);
    if (command === null) return;
    event.preventDefault();
    event.stopPropagation();
    perform[command](event.shiftKey);
  };

  const acceptsDrop = (payload: unknown) =>
    isFilesPayload(payload) && payload.side !== source.side && path !== null && !inPlaces;
  useDropTarget(listRef, acceptsDrop, (payload) => {
    if (isFilesPayload(payload) && path !== null) onReceive(payload, path);
  });

  const pressRow = (event: PointerEvent, entry: FileEntry) => {
    if (inPlaces || renaming !== null) return;
    const dragged = selection.paths.has(entry.path) ? selectedEntries : [entry];
    startDrag(
      event,
      () => ({
        kind: "files",
        side: source.side,
        sessionId: source.sessionId,
        items: dragged.map(({ path: p, name, isDir }) => ({ path: p, name, isDir })),
      }),
      () => entriesLabel(dragged, "bare"),
    );
  };

  const selectedSize = selectedEntries.reduce((sum, e) => (e.isDir ? sum : sum + e.size), 0);
  const sortArrow = (key: SortKey) =>
    sort.key !== key ? null : sort.ascending ? (
      <ArrowUp className="size-3" aria-hidden />
    ) : (
      <ArrowDown className="size-3" aria-hidden />
    );
  const header = (key: SortKey, label: string, className: string) => (
    <button
      type="button"
      className={cx("flex items-center gap-1 hover:text-fg", className)}
      onClick={() => setSort((s) => nextSortOrder(s, key))}
    >
      {label}
      {sortArrow(key)}
    </button>
  );

  return (
    <div
      ref={paneRef}
      data-file-pane={source.side}
      className={cx(
        "flex min-h-0 min-w-0 flex-1 flex-col rounded-lg bg-panel/60",
        "shadow-[inset_0_0_0_1px_var(--color-line)]",
      )}
      onPointerDownCapture={onActivate}
    >
      <div className="flex items-center gap-2 px-2.5 pb-1 pt-2">
        <span
          aria-hidden
          className={cx("size-2 shrink-0 rounded-full", active ? "bg-accent" : "bg-line-strong")}
        />
        <span className="truncate text-[12.5px] font-semibold text-fg">{title}</span>
        {loading && <Spinner className="size-3.5 text-fg-muted" />}
      </div>
      <div className="flex items-center gap-1 px-1.5 pb-1.5">
        <IconButton
          size="sm"
          label="Zurück (Alt+←)"
          icon={<ArrowLeft className="size-3.5" />}
          disabled={!folder.canGoBack}
          onClick={() => void goBack()}
        />
        <IconButton
          size="sm"
          label="Vor (Alt+→)"
          icon={<ArrowRight className="size-3.5" />}
          disabled={!folder.canGoForward}
          onClick={() => void goForward()}
        />
        <IconButton
          size="sm"
          label="Übergeordneter Ordner (Rücktaste)"
          icon={<ArrowUp className="size-3.5" />}
          disabled={folder.parent === null}
          onClick={goUp}
        />
        <IconButton
          size="sm"
          label="Aktualisieren (Strg+R)"
          icon={<RefreshCw className="size-3.5" />}
          onClick={() => void refresh()}
        />
        <input
          aria-label="Adresse"
          spellCheck={false}
          value={address}
          className={cx(
            "h-6 min-w-0 flex-1 rounded-md bg-app/70 px-2 text-[12.5px] text-fg outline-none",
            "shadow-[inset_0_0_0_1px_var(--color-line)] focus:shadow-[inset_0_0_0_1px_var(--color-accent)]",
          )}
          onChange={(event) => setAddress(event.target.value)}
          onFocus={(event) => event.currentTarget.select()}
          onKeyDown={(event) => {
            event.stopPropagation();
            if (event.key === "Enter") {
              event.preventDefault();
              const text = address.trim();
              void navigate(text === placesLabel ? "" : text);
            } else if (event.key === "Escape") {
              event.preventDefault();
              setAddress(path === null ? "" : source.display(path));
            }
          }}
        />
        <IconButton
          size="sm"
          label="Neuer Ordner (F7)"
          icon={<FolderPlus className="size-3.5" />}
          disabled={inPlaces || path === null}
          onClick={startCreate}
        />
      </div>
      <div className="flex h-6 items-center gap-2 border-y border-line px-2.5 text-[11.5px] text-fg-muted">
        {header("name", "Name", "min-w-0 flex-1")}
        {header("size", "Größe", "w-[84px] shrink-0 justify-end")}
        {header("modified", "Geändert", "w-[128px] shrink-0")}
      </div>
      <ContextMenu
        entries={fileMenuEntries(
          { side: source.side, selected: selectedEntries, inPlaces },
          {
            open: activate,
            send: onSendToOther,
            rename: startRename,
            copyPaths: actions.copyPaths,
            remove,
            newFolder: startCreate,
            refresh: () => void refresh(),
          },
        )}
        onOpenChange={(open) =>
          open ? useUiStore.getState().popupOpened() : useUiStore.getState().popupClosed()
        }
      >
        <div
          ref={listRef}
          role="listbox"
          aria-label={typeof title === "string" ? title : "Dateien"}
          aria-multiselectable
          tabIndex={0}
          className={cx(
            "min-h-0 flex-1 overflow-auto outline-none",
            "data-[drop-over]:bg-accent-soft/40",
          )}
          onKeyDown={onListKey}
          onPointerDown={(event) => {
            if (event.target === event.currentTarget && event.button === 0) selection.clear();
          }}
        >
          {creating && (
            <div className="flex items-center gap-2 px-2.5" style={{ height: fileRowHeight }}>
              <EntryIcon entry={{ ...newFolderEntry }} />
              <NameField
                initial="Neuer Ordner"
                onCommit={(name) => void actions.commitCreate(name)}
                onCancel={actions.cancelCreate}
              />
            </div>
          )}
          {sorted.map((entry) => (
            <FileRow
              key={entry.path}
              entry={entry}
              place={inPlaces ? placeByPath.get(entry.path) : undefined}
              selected={selection.paths.has(entry.path)}
              cursor={active && cursor === entry.path}
              renaming={renaming === entry.path}
              remote={source.side === "remote"}
              acceptsDrop={(payload) => entry.isDir && acceptsDrop(payload)}
              onDropped={(payload) => onReceive(payload, entry.path)}
              onClick={(event) => clickRow(event, entry)}
              onDoubleClick={() => activate(entry)}
              onPress={(event) => pressRow(event, entry)}
              onContextMenu={() => {
                onActivate();
                if (!selection.paths.has(entry.path)) selectOnly(entry.path);
              }}
              onRenamed={(name) => void actions.commitRename(entry, name)}
              onRenameCancelled={actions.cancelRename}
            />
          ))}
          {!loading && path !== null && sorted.length === 0 && !creating && (
            <p className="px-3 py-4 text-[12.5px] text-fg-muted">Dieser Ordner ist leer.</p>
          )}
        </div>
      </ContextMenu>
      <div className="flex h-6 items-center gap-1 border-t border-line px-2.5 text-[11.5px] text-fg-muted">
        <span>{sorted.length} Elemente</span>
        {selection.paths.size > 0 && (
          <span>
            {" · "}
            {selectedEntries.length} ausgewählt
            {selectedSize > 0 && ` · ${formatBytes(selectedSize)}`}
          </span>
        )}
      </div>
    </div>
  );
}
