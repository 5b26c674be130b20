import { ChevronRight } from "lucide-react";
import { useRef, type MouseEvent, type PointerEvent } from "react";
import { AppCommands } from "../commands/appCommands";
import { cx } from "../components/ui/cx";
import { StateDot } from "../components/StateDot";
import { ProtocolIcon } from "../components/ProtocolIcon";
import { useSessionStore } from "../stores/sessionStore";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import { startDrag, useDropTarget } from "./dragDrop";
import { moveNode } from "./moveNode";
import { expansionKey, type NavigatorRow } from "./navigatorRows";
import { isNodeDragPayload, type NodeDragPayload } from "./nodeDragPayload";
import { FolderIcon, TenantIcon } from "./NodeIcon";

export const rowIndent = (row: NavigatorRow) => 6 + (row.section === "tree" ? row.depth * 14 : 0);

export function toggleRow(row: NavigatorRow): void {
  useUiStore.getState().toggleExpanded(expansionKey(row), !row.expanded);
}

export interface NodeRowProps {
  row: NavigatorRow;
  // The row that Tab reaches and the keyboard works on.
  current: boolean;
  focused: boolean;
  onFocusRow: (key: string) => void;
}

export function NodeRow({ row, current, focused, onFocusRow }: NodeRowProps) {
  const { ref } = row;
  const element = useRef<HTMLDivElement>(null);
  const selected = useUiStore((s) => s.selected?.kind === ref.kind && s.selected.id === ref.id);
  const state = useSessionStore((s) =>
    ref.kind === "connection" ? s.sessions[ref.id]?.state : undefined,
  );
  const tenant = useTreeStore((s) =>
    ref.kind === "tenant" ? s.tenants.find((t) => t.id === ref.id) : undefined,
  );
  const inTree = row.section === "tree";
  useDropTarget(
    element,
    (payload) => isNodeDragPayload(payload) && payload.ref.id !== ref.id,
    (payload) => void moveNode((payload as NodeDragPayload).ref, ref),
    inTree && ref.kind !== "connection",
  );

  const click = () => {
    onFocusRow(row.key);
    AppCommands.activate(ref);
  };
  const doubleClick = () => {
    if (ref.kind === "connection") {
      if (state) AppCommands.disconnect(ref.id);
      else AppCommands.connect(ref.id);
    } else if (row.expandable) toggleRow(row);
  };
  const toggle = (event: MouseEvent) => {
    event.stopPropagation();
    toggleRow(row);
  };
  const press = (event: PointerEvent) => {
    if (!inTree || ref.kind === "tenant") return;
    startDrag(
      event,
      () => ({ kind: "node", ref }) satisfies NodeDragPayload,
      () => row.label,
    );
  };

  return (
    <div
      ref={element}
      role="treeitem"
      aria-selected={selected}
      aria-expanded={row.expandable ? row.expanded : undefined}
      aria-level={row.depth + 1}
      data-row-key={row.key}
      tabIndex={current ? 0 : -1}
      onClick={click}
      onDoubleClick={doubleClick}
      onPointerDown={press}
      style={{ paddingLeft: rowIndent(row) }}
      className={cx(
        "relative flex h-[30px] cursor-default items-center gap-1.5 pr-2 text-[13px] outline-none",
        selected ? "bg-accent-soft" : "hover:bg-hover",
        focused && !selected && "ring-1 ring-inset ring-line-strong",
        "data-[drop-over]:bg-accent-soft data-[drop-over]:ring-1 data-[drop-over]:ring-inset data-[drop-over]:ring-accent",
      )}
    >
      {selected && <span className="absolute inset-y-0 left-0 w-[3px] bg-accent" />}
      <span
        onClick={row.expandable ? toggle : undefined}
        onDoubleClick={(e) => e.stopPropagation()}
        className={cx(
          "flex size-4 shrink-0 items-center justify-center text-fg-subtle",
          !row.expandable && "invisible",
        )}
      >
        <ChevronRight
          className={cx("size-3.5 transition-transform", row.expanded && "rotate-90")}
        />
      </span>
      {ref.kind === "tenant" && <TenantIcon tenant={tenant} />}
      {ref.kind === "folder" && <FolderIcon open={row.expanded} />}
      {row.protocol && <ProtocolIcon protocol={row.protocol} />}
      <span
        className={cx(
          "min-w-0 truncate",
          ref.kind === "tenant" ? "font-medium text-fg" : "text-fg",
        )}
      >
        {row.label}
      </span>
      {row.sub && (
        <span className="min-w-0 flex-1 truncate text-[11.5px] text-fg-subtle">{row.sub}</span>
      )}
      {!row.sub && <span className="flex-1" />}
      {state && <StateDot state={state} />}
    </div>
  );
}
