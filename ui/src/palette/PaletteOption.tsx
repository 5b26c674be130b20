import {
  BookOpen,
  Building2,
  CircleHelp,
  Folder,
  FolderPlus,
  Import,
  KeyRound,
  Lock,
  PanelLeft,
  Plus,
  Settings,
  type LucideIcon,
} from "lucide-react";
import { StateDot } from "../components/StateDot";
import { cx } from "../components/ui/cx";
import { ProtocolIcon } from "../components/ProtocolIcon";
import { useSessionStore } from "../stores/sessionStore";
import type { PaletteCommand, PaletteIcon, PaletteItem } from "./paletteItems";

const commandSymbols: Record<PaletteCommand["type"], LucideIcon> = {
  newConnection: Plus,
  newFolder: FolderPlus,
  newTenant: Plus,
  credentials: KeyRound,
  import: Import,
  sidebar: PanelLeft,
  settings: Settings,
  lock: Lock,
  help: BookOpen,
};

function ItemIcon({ icon }: { icon: PaletteIcon }) {
  if (icon.type === "protocol") return <ProtocolIcon protocol={icon.protocol} />;
  const Symbol =
    icon.type === "tenant"
      ? Building2
      : icon.type === "folder"
        ? Folder
        : icon.type === "help"
          ? CircleHelp
          : commandSymbols[icon.command];
  return <Symbol aria-hidden="true" className="size-[15px] shrink-0 text-fg-muted" />;
}

export interface PaletteOptionProps {
  id: string;
  item: PaletteItem;
  highlighted: boolean;
  top: number;
  onHighlight: () => void;
  onRun: () => void;
}

export function PaletteOption({
  id,
  item,
  highlighted,
  top,
  onHighlight,
  onRun,
}: PaletteOptionProps) {
  const state = useSessionStore((s) =>
    item.connectionId ? s.sessions[item.connectionId]?.state : undefined,
  );
  return (
    <div
      id={id}
      role="option"
      aria-selected={highlighted}
      // Pointer movement, not a row sliding under a resting pointer, moves the highlight.
      onPointerMove={highlighted ? undefined : onHighlight}
      // Keeps the focus in the input.
      onMouseDown={(event) => event.preventDefault()}
      onClick={onRun}
      style={{ top }}
      className={cx(
        "absolute inset-x-1.5 flex h-9 cursor-default items-center gap-2.5 rounded-lg px-2.5 text-[13px] text-fg",
        highlighted && "bg-accent-soft",
      )}
    >
      <ItemIcon icon={item.icon} />
      <span className="flex min-w-0 flex-1 items-center gap-2">
        <span className="truncate">{item.label}</span>
        {state && <StateDot state={state} />}
      </span>
      {item.hint && (
        <span className="max-w-[45%] shrink-0 truncate text-[11.5px] text-fg-subtle">
          {item.hint}
        </span>
      )}
    </div>
  );
}
