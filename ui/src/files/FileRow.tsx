import { useRef, type MouseEvent, type PointerEvent } from "react";
import { cx } from "../components/ui/cx";
import { useDropTarget } from "../navigator/dragDrop";
import type { FileEntry, Place } from "./fileEntry";
import { EntryIcon } from "./fileIcons";
import { isFilesPayload, type FilesPayload } from "./filesPayload";
import { formatBytes } from "./formatBytes";
import { formatTime } from "./formatTime";
import { NameField } from "./NameField";

export const fileRowHeight = 26;

interface FileRowProps {
  entry: FileEntry;
  place: Place | undefined;
  selected: boolean;
  cursor: boolean;
  renaming: boolean;
  remote: boolean;
  acceptsDrop: (payload: unknown) => boolean;
  onDropped: (payload: FilesPayload) => void;
  onClick: (event: MouseEvent) => void;
  onDoubleClick: () => void;
  onPress: (event: PointerEvent) => void;
  onContextMenu: () => void;
  onRenamed: (name: string) => void;
  onRenameCancelled: () => void;
}

export function FileRow({
  entry,
  place,
  selected,
  cursor,
  renaming,
  remote,
  acceptsDrop,
  onDropped,
  onClick,
  onDoubleClick,
  onPress,
  onContextMenu,
  onRenamed,
  onRenameCancelled,
}: FileRowProps) {
  const rowRef = useRef<HTMLDivElement>(null);
  useDropTarget(rowRef, acceptsDrop, (payload) => {
    if (isFilesPayload(payload)) onDropped(payload);
  });
  const tooltip = remote && entry.permissions ? `${entry.name}\n${entry.permissions}` : entry.name;
  return (
    <div
      ref={rowRef}
      role="option"
      aria-selected={selected}
      data-path={entry.path}
      data-folder-path={entry.isDir ? entry.path : undefined}
      title={tooltip}
      style={{ height: fileRowHeight }}
      className={cx(
        "flex cursor-default select-none items-center gap-2 px-2.5 text-[13px] text-fg",
        selected ? "bg-accent-soft" : "hover:bg-hover",
        cursor && "outline outline-1 -outline-offset-1 outline-accent",
        "data-[drop-over]:bg-accent-soft data-[drop-over]:outline data-[drop-over]:outline-1 data-[drop-over]:outline-accent",
      )}
      onClick={onClick}
      onDoubleClick={onDoubleClick}
      onPointerDown={onPress}
      onContextMenu={onContextMenu}
    >
      <EntryIcon entry={entry} place={place} />
      {renaming ? (
        <NameField initial={entry.name} onCommit={onRenamed} onCancel={onRenameCancelled} />
      ) : (
        <span className="min-w-0 flex-1 truncate">{entry.name}</span>
      )}
      <span className="w-[84px] shrink-0 text-right text-[12px] tabular-nums text-fg-muted">
        {entry.isDir ? "" : formatBytes(entry.size)}
      </span>
      <span className="w-[128px] shrink-0 text-[12px] tabular-nums text-fg-muted">
        {formatTime(entry.modified)}
      </span>
    </div>
  );
}
