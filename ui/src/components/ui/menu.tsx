import { ChevronRight } from "lucide-react";
import {
  ContextMenu as ContextPrimitive,
  DropdownMenu as DropdownPrimitive,
  Menubar,
} from "radix-ui";
import { useRef, useState, type ComponentType, type ReactElement, type ReactNode } from "react";
import { cx } from "./cx";

export type MenuEntry =
  | {
      type: "item";
      label: string;
      icon?: ReactNode;
      shortcut?: string;
      danger?: boolean;
      disabled?: boolean;
      onSelect?: () => void;
    }
  | { type: "separator" }
  | { type: "label"; label: string }
  | { type: "submenu"; label: string; icon?: ReactNode; items: MenuEntry[] };

export const menuPopupStyle =
  "z-[70] min-w-[220px] rounded-xl bg-elevated/95 p-1.5 shadow-pop backdrop-blur-xl animate-pop-in " +
  "outline-none";

const rowStyle =
  "flex h-8 cursor-default select-none items-center gap-2 rounded-md px-2 text-[13px] text-fg " +
  "outline-none data-[highlighted]:bg-accent-soft data-[state=open]:bg-accent-soft " +
  "data-[disabled]:pointer-events-none data-[disabled]:opacity-35";

interface PrimitiveSet {
  Item: ComponentType<{
    className?: string;
    disabled?: boolean;
    onSelect?: () => void;
    children?: ReactNode;
  }>;
  Separator: ComponentType<{ className?: string }>;
  Label: ComponentType<{ className?: string; children?: ReactNode }>;
  Sub: ComponentType<{ children?: ReactNode }>;
  SubTrigger: ComponentType<{ className?: string; children?: ReactNode }>;
  SubContent: ComponentType<{
    className?: string;
    sideOffset?: number;
    alignOffset?: number;
    children?: ReactNode;
  }>;
  Portal: ComponentType<{ children?: ReactNode }>;
}

export type MenuKind = "dropdown" | "context" | "menubar";

const primitiveSets: Record<MenuKind, PrimitiveSet> = {
  dropdown: DropdownPrimitive,
  context: ContextPrimitive,
  menubar: Menubar,
};

function IconSlot({ icon }: { icon?: ReactNode }) {
  return (
    <span className="flex size-4 shrink-0 items-center justify-center text-fg-muted [&_svg]:size-[15px]">
      {icon}
    </span>
  );
}

export function renderMenuEntries(entries: readonly MenuEntry[], kind: MenuKind): ReactNode {
  const P = primitiveSets[kind];
  return entries.map((entry, index) => {
    switch (entry.type) {
      case "separator":
        return <P.Separator key={index} className="mx-1 my-1.5 h-px bg-line" />;
      case "label":
        return (
          <P.Label
            key={index}
            className="px-2 pb-1 pt-1.5 text-[11px] font-semibold uppercase text-fg-subtle"
          >
            {entry.label}
          </P.Label>
        );
      case "submenu":
        return (
          <P.Sub key={index}>
            <P.SubTrigger className={rowStyle}>
              <IconSlot icon={entry.icon} />
              <span className="flex-1 truncate">{entry.label}</span>
              <ChevronRight className="size-3.5 text-fg-subtle" />
            </P.SubTrigger>
            <P.Portal>
              <P.SubContent sideOffset={6} alignOffset={-6} className={menuPopupStyle}>
                {renderMenuEntries(entry.items, kind)}
              </P.SubContent>
            </P.Portal>
          </P.Sub>
        );
      case "item":
        return (
          <P.Item
            key={index}
            disabled={entry.disabled}
            onSelect={entry.onSelect}
            className={cx(
              rowStyle,
              entry.danger && "text-danger data-[highlighted]:bg-danger-soft",
            )}
          >
            <IconSlot icon={entry.icon} />
            <span className="flex-1 truncate">{entry.label}</span>
            {entry.shortcut && (
              <span className="ml-6 text-[11.5px] text-fg-subtle">{entry.shortcut}</span>
            )}
          </P.Item>
        );
    }
  });
}

// Focus leaving an open menu must not close it; a click outside or Escape does.
const keepOnFocusOutside = (event: Event) => event.preventDefault();

export interface DropdownMenuProps {
  trigger: ReactElement;
  entries: readonly MenuEntry[];
  align?: "start" | "center" | "end";
  open?: boolean;
  onOpenChange?: (open: boolean) => void;
}

export function DropdownMenu({
  trigger,
  entries,
  align = "start",
  open,
  onOpenChange,
}: DropdownMenuProps) {
  return (
    <DropdownPrimitive.Root modal={false} open={open} onOpenChange={onOpenChange}>
      <DropdownPrimitive.Trigger asChild>{trigger}</DropdownPrimitive.Trigger>
      <DropdownPrimitive.Portal>
        <DropdownPrimitive.Content
          align={align}
          sideOffset={6}
          onFocusOutside={keepOnFocusOutside}
          className={menuPopupStyle}
        >
          {renderMenuEntries(entries, "dropdown")}
        </DropdownPrimitive.Content>
      </DropdownPrimitive.Portal>
    </DropdownPrimitive.Root>
  );
}

export interface ContextMenuProps {
  entries: readonly MenuEntry[];
  children: ReactElement;
  onOpenChange?: (open: boolean) => void;
}

export function ContextMenu({ entries, children, onOpenChange }: ContextMenuProps) {
  return (
    <ContextPrimitive.Root modal={false} onOpenChange={onOpenChange}>
      <ContextPrimitive.Trigger asChild>{children}</ContextPrimitive.Trigger>
      <ContextPrimitive.Portal>
        <ContextPrimitive.Content onFocusOutside={keepOnFocusOutside} className={menuPopupStyle}>
          {renderMenuEntries(entries, "context")}
        </ContextPrimitive.Content>
      </ContextPrimitive.Portal>
    </ContextPrimitive.Root>
  );
}

export interface MenuBarMenu {
  label: string;
  entries: readonly MenuEntry[];
}

export interface MenuBarProps {
  menus: readonly MenuBarMenu[];
  onOpenChange?: (open: boolean) => void;
  className?: string;
}

// Reports only the bar as a whole opening or closing, not moves from one menu to the next.
export function MenuBar({ menus, onOpenChange, className }: MenuBarProps) {
  const [value, setValue] = useState("");
  const wasOpen = useRef(false);
  const change = (next: string) => {
    setValue(next);
    const open = next !== "";
    if (open === wasOpen.current) return;
    wasOpen.current = open;
    onOpenChange?.(open);
  };
  return (
    <Menubar.Root
      value={value}
      onValueChange={change}
      className={cx("flex items-center", className)}
    >
      {menus.map((menu) => (
        <Menubar.Menu key={menu.label} value={menu.label}>
          <Menubar.Trigger className="h-7 rounded-md px-2.5 text-[12.5px] text-fg-muted outline-none hover:bg-hover hover:text-fg data-[state=open]:bg-press data-[state=open]:text-fg">
            {menu.label}
          </Menubar.Trigger>
          <Menubar.Portal>
            <Menubar.Content
              align="start"
              sideOffset={6}
              onFocusOutside={keepOnFocusOutside}
              className={menuPopupStyle}
            >
              {renderMenuEntries(menu.entries, "menubar")}
            </Menubar.Content>
          </Menubar.Portal>
        </Menubar.Menu>
      ))}
    </Menubar.Root>
  );
}
