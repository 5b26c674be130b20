import { Maximize2, Pencil, RefreshCw, Unplug, X } from "lucide-react";
import { useLayoutEffect, useRef } from "react";
import { useShallow } from "zustand/react/shallow";
import { AppCommands } from "../commands/appCommands";
import { cx } from "../components/ui/cx";
import { IconButton } from "../components/ui/iconButton";
import { StateDot } from "../components/StateDot";
import { ProtocolIcon } from "../components/ProtocolIcon";
import { connectionPath } from "../navigator/navigatorRows";
import { sessionStateLabel, useSessionStore } from "../stores/sessionStore";
import { useTreeStore } from "../stores/treeStore";
import type { Connection } from "../types/records";
import { revealTab } from "./tabScroll";

// Scrolls the strip so that its active tab is in view.
function revealActive(list: HTMLElement) {
  const tab = list.querySelector<HTMLElement>('[role="tab"][aria-selected="true"]');
  if (!tab) return;
  const view = list.getBoundingClientRect();
  const box = tab.getBoundingClientRect();
  const left = box.left - view.left + list.scrollLeft;
  list.scrollLeft = revealTab(list.scrollLeft, list.clientWidth, left, box.width);
}

function SessionTab({ connection, active }: { connection: Connection; active: boolean }) {
  const state = useSessionStore((s) => s.sessions[connection.id]?.state);
  const tenants = useTreeStore((s) => s.tenants);
  const folders = useTreeStore((s) => s.folders);
  if (!state) return null;
  const title = `${connectionPath(connection, tenants, folders)} / ${connection.name} · ${sessionStateLabel[state]}`;
  return (
    <div
      role="tab"
      aria-selected={active}
      title={title}
      onClick={() => AppCommands.activate({ kind: "connection", id: connection.id })}
      // The middle button would otherwise start the browser's scrolling mode.
      onMouseDown={(e) => e.button === 1 && e.preventDefault()}
      onAuxClick={(e) => e.button === 1 && AppCommands.closeTab(connection.id)}
      className={cx(
        "group relative flex h-full w-[220px] min-w-[120px] shrink cursor-default items-center gap-2 border-r border-line px-3 text-[12.5px]",
        active ? "bg-app text-fg" : "text-fg-muted hover:bg-hover hover:text-fg",
      )}
    >
      {active && <span className="absolute inset-x-0 top-0 h-0.5 bg-accent" />}
      <ProtocolIcon protocol={connection.protocol} />
      <span className="min-w-0 flex-1 truncate">{connection.name}</span>
      <StateDot state={state} />
      <button
        type="button"
        aria-label={`„${connection.name}“ trennen`}
        onClick={(e) => {
          e.stopPropagation();
          AppCommands.closeTab(connection.id);
        }}
        className={cx(
          "inline-flex size-5 shrink-0 items-center justify-center rounded text-fg-muted hover:bg-press hover:text-fg",
          !active && "opacity-0 group-hover:opacity-100",
        )}
      >
        <X className="size-3.5" />
      </button>
    </div>
  );
}

export interface SessionTabsProps {
  // The selected connection, and whether it is the session shown.
  selected: Connection | undefined;
  shownId: string | null;
}

export function SessionTabs({ selected, shownId }: SessionTabsProps) {
  const order = useSessionStore((s) => s.order);
  const tabs = useTreeStore(
    useShallow((s) =>
      order.map((id) => s.connections.find((c) => c.id === id)).filter((c) => c !== undefined),
    ),
  );
  const listRef = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const list = listRef.current;
    if (list) revealActive(list);
  }, [shownId, tabs.length]);
  // A narrower window can push the active tab out of view as well.
  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => revealActive(list));
    observer.observe(list);
    return () => observer.disconnect();
  }, []);
  return (
    <div className="flex h-10 shrink-0 items-stretch border-b border-line bg-surface">
      <div
        ref={listRef}
        role="tablist"
        aria-label="Offene Verbindungen"
        className="flex min-w-0 flex-1 overflow-x-auto [scrollbar-width:none] [&::-webkit-scrollbar]:hidden"
      >
        {tabs.map((connection) => (
          <SessionTab
            key={connection.id}
            connection={connection}
            active={connection.id === shownId}
          />
        ))}
      </div>
      <div className="flex shrink-0 items-center gap-0.5 px-2">
        {selected && shownId === selected.id && (
          <>
            <IconButton
              label="Neu verbinden"
              icon={<RefreshCw className="size-4" />}
              onClick={() => AppCommands.reconnect(selected.id)}
            />
            <IconButton
              label="Vollbild (F11)"
              icon={<Maximize2 className="size-4" />}
              onClick={() => void AppCommands.toggleFullscreen()}
            />
            <IconButton
              label="Trennen"
              icon={<Unplug className="size-4" />}
              onClick={() => AppCommands.closeTab(selected.id)}
            />
          </>
        )}
        {selected && shownId !== selected.id && (
          <IconButton
            label={`Eigenschaften von „${selected.name}“ (F2)`}
            icon={<Pencil className="size-4" />}
            onClick={() => AppCommands.edit({ kind: "connection", id: selected.id })}
          />
        )}
      </div>
    </div>
  );
}
