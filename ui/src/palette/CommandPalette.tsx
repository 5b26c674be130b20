import { Command } from "cmdk";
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
  Search,
  Settings,
  type LucideIcon,
} from "lucide-react";
import { Dialog } from "radix-ui";
import { useEffect, useMemo, useState } from "react";
import { useShallow } from "zustand/react/shallow";
import { AppCommands } from "../commands/appCommands";
import { StateDot } from "../components/StateDot";
import { ProtocolIcon } from "../frame/ProtocolIcon";
import { showHelp } from "../help/helpStore";
import { openCredentialsManager } from "../navigator/openCredentialsManager";
import { useSessionStore } from "../stores/sessionStore";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import {
  buildPaletteItems,
  type PaletteAction,
  type PaletteCommand,
  type PaletteGroup,
  type PaletteHelpTopic,
  type PaletteIcon,
  type PaletteItem,
} from "./paletteItems";
import { matchPalette } from "./paletteMatch";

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

function runCommand(command: PaletteCommand): void {
  const selected = useUiStore.getState().selected;
  switch (command.type) {
    case "newConnection":
      return AppCommands.newConnection(selected, command.protocol);
    case "newFolder":
      return AppCommands.newFolder();
    case "newTenant":
      return AppCommands.newTenant();
    case "credentials":
      return openCredentialsManager(selected);
    case "import":
      return AppCommands.openImport();
    case "sidebar":
      return AppCommands.toggleSidebar();
    case "settings":
      return useUiStore.getState().openDialog({ type: "settings" });
    case "lock":
      return void AppCommands.lockVault();
    case "help":
      return showHelp();
  }
}

function run(action: PaletteAction): void {
  switch (action.type) {
    case "connect":
      return AppCommands.connect(action.connectionId);
    case "activate":
      return AppCommands.activate(action.ref);
    case "command":
      return runCommand(action.command);
    case "helpTopic":
      return showHelp(action.topicId);
  }
}

// FIXME: the help topics and section labels come from the help system once it lands.
const helpTopics: PaletteHelpTopic[] = [];
const helpSectionLabel: Record<string, string> = {};

const groupOrder: PaletteGroup[] = ["Verbindungen", "Projekte & Ordner", "Befehle", "Hilfe"];

function ItemLabel({ item }: { item: PaletteItem }) {
  const state = useSessionStore((s) =>
    item.connectionId ? s.sessions[item.connectionId]?.state : undefined,
  );
  return (
    <span className="flex min-w-0 flex-1 items-center gap-2">
      <span className="truncate">{item.label}</span>
      {state && <StateDot state={state} />}
    </span>
  );
}

export function CommandPalette() {
  const open = useUiStore((s) => s.paletteOpen);
  const setPaletteOpen = useUiStore((s) => s.setPaletteOpen);
  const sources = useTreeStore(
    useShallow(({ tenants, folders, connections }) => ({ tenants, folders, connections })),
  );
  // Kept after an item ran, so the next opening shows the same query again.
  const [query, setQuery] = useState("");
  const [highlighted, setHighlighted] = useState("");

  const matches = useMemo(() => {
    if (!open) return [];
    const items = buildPaletteItems({ ...sources, helpTopics, helpSectionLabel }, query);
    return matchPalette(items, query);
  }, [open, sources, query]);
  const firstValue = matches[0]?.value ?? "";
  useEffect(() => setHighlighted(firstValue), [firstValue, query, open]);

  const dismiss = () => {
    setPaletteOpen(false);
    setQuery("");
  };
  const choose = (item: PaletteItem) => {
    setPaletteOpen(false);
    run(item.action);
  };

  return (
    <Dialog.Root open={open} onOpenChange={(o) => (o ? setPaletteOpen(true) : dismiss())}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-[60] bg-black/35 backdrop-blur-[2px]" />
        <Dialog.Content
          aria-describedby={undefined}
          // A native session window taking the focus must not close the palette.
          onFocusOutside={(e) => e.preventDefault()}
          className="fixed left-1/2 top-[14vh] z-[60] w-[min(620px,calc(100vw-48px))] -translate-x-1/2 animate-pop-in overflow-hidden rounded-2xl bg-surface-2 shadow-dialog outline-none"
        >
          <Dialog.Title className="sr-only">Suchen & Befehle</Dialog.Title>
          <Command
            shouldFilter={false}
            loop
            value={highlighted}
            onValueChange={setHighlighted}
            label="Suchen & Befehle"
          >
            <div className="flex h-12 items-center gap-2.5 border-b border-line px-4">
              <Search aria-hidden="true" className="size-4 shrink-0 text-fg-subtle" />
              <Command.Input
                autoFocus
                value={query}
                onValueChange={setQuery}
                placeholder="Verbindung, Projekt oder Befehl suchen…"
                className="h-full min-w-0 flex-1 bg-transparent text-[14px] text-fg outline-none placeholder:text-fg-subtle"
              />
            </div>
            <Command.List className="max-h-[380px] overflow-y-auto p-1.5">
              {matches.length === 0 && (
                <div className="px-3 py-6 text-center text-[12.5px] text-fg-muted">
                  Nichts gefunden.
                </div>
              )}
              {groupOrder.map((group) => {
                const items = matches.filter((item) => item.group === group);
                if (items.length === 0) return null;
                return (
                  <Command.Group
                    key={group}
                    heading={group}
                    className="[&_[cmdk-group-heading]]:px-2.5 [&_[cmdk-group-heading]]:pb-1 [&_[cmdk-group-heading]]:pt-2 [&_[cmdk-group-heading]]:text-[11px] [&_[cmdk-group-heading]]:font-semibold [&_[cmdk-group-heading]]:uppercase [&_[cmdk-group-heading]]:tracking-wider [&_[cmdk-group-heading]]:text-fg-subtle"
                  >
                    {items.map((item) => (
                      <Command.Item
                        key={item.value}
                        value={item.value}
                        onSelect={() => choose(item)}
                        className="flex h-9 cursor-default items-center gap-2.5 rounded-lg px-2.5 text-[13px] text-fg data-[selected=true]:bg-accent-soft"
                      >
                        <ItemIcon icon={item.icon} />
                        <ItemLabel item={item} />
                        {item.hint && (
                          <span className="max-w-[45%] shrink-0 truncate text-[11.5px] text-fg-subtle">
                            {item.hint}
                          </span>
                        )}
                      </Command.Item>
                    ))}
                  </Command.Group>
                );
              })}
            </Command.List>
          </Command>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
