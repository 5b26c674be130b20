import {
  Copy,
  FolderPlus,
  Import,
  Info,
  Keyboard,
  KeyRound,
  Lightbulb,
  ListOrdered,
  Lock,
  LogOut,
  Maximize2,
  MessageCircleQuestion,
  PanelLeft,
  Pencil,
  Plug,
  Plus,
  RefreshCw,
  Rocket,
  Search,
  Settings,
  Star,
  Trash2,
  Unplug,
  ArrowLeft,
  ArrowRight,
  CircleHelp,
} from "lucide-react";
import type { ReactNode } from "react";
import { brand } from "../brand/brand";
import { AppCommands } from "../commands/appCommands";
import type { MenuBarMenu, MenuEntry } from "../components/ui/menu";
import { contextHelpTopic } from "../help/contextHelpTopic";
import { showHelp, useHelpStore } from "../help/helpStore";
import { protocolLabel, protocolOrder } from "../lib/protocols";
import { openCredentialsManager } from "../navigator/openCredentialsManager";
import { useUiStore } from "../stores/uiStore";
import type { NodeRef } from "../types/records";
import { ProtocolIcon } from "../components/ProtocolIcon";

export interface MenuContext {
  selected: NodeRef | null;
  // The selected connection's session exists.
  selectedHasSession: boolean;
  sessionsOpen: boolean;
}

const separator: MenuEntry = { type: "separator" };
const item = (
  label: string,
  icon: ReactNode,
  onSelect: () => void,
  extra: { shortcut?: string; disabled?: boolean; danger?: boolean } = {},
): MenuEntry => ({ type: "item", label, icon, onSelect, ...extra });

const openSettings = () => useUiStore.getState().openDialog({ type: "settings" });

export function mainMenus({
  selected,
  selectedHasSession,
  sessionsOpen,
}: MenuContext): MenuBarMenu[] {
  const connectionId = selected?.kind === "connection" ? selected.id : null;
  const onConnection = (run: (id: string) => void) => () => {
    if (connectionId) run(connectionId);
  };

  return [
    {
      label: "Datei",
      entries: [
        {
          type: "submenu",
          label: "Neue Verbindung (Strg+N)",
          icon: <Plus />,
          items: protocolOrder.map((protocol) =>
            item(`${protocolLabel[protocol]}…`, <ProtocolIcon protocol={protocol} />, () =>
              AppCommands.newConnection(null, protocol),
            ),
          ),
        },
        item("Neuer Ordner…", <FolderPlus />, () => AppCommands.newFolder(), {
          shortcut: "Strg+Umschalt+N",
        }),
        item("Neues Projekt…", <Plus />, AppCommands.newTenant),
        separator,
        item("Aus Royal TS importieren…", <Import />, AppCommands.openImport),
        separator,
        item("Tresor sperren", <Lock />, () => void AppCommands.lockVault(), {
          shortcut: "Strg+L",
        }),
        item("Beenden", <LogOut />, () => void AppCommands.quit(), { shortcut: "Alt+F4" }),
      ],
    },
    {
      label: "Bearbeiten",
      entries: [
        item("Eigenschaften…", <Pencil />, () => AppCommands.edit(), {
          shortcut: "F2",
          disabled: !selected,
        }),
        item(
          "Duplizieren",
          <Copy />,
          onConnection((id) => void AppCommands.duplicate(id)),
          {
            shortcut: "Strg+D",
            disabled: !connectionId,
          },
        ),
        item(
          "Favorit umschalten",
          <Star />,
          onConnection((id) => void AppCommands.toggleFavorite(id)),
          {
            disabled: !connectionId,
          },
        ),
        separator,
        item("Löschen", <Trash2 />, () => AppCommands.remove(), {
          shortcut: "Entf",
          danger: true,
          disabled: !selected,
        }),
      ],
    },
    {
      label: "Ansicht",
      entries: [
        item("Navigator ein-/ausblenden", <PanelLeft />, AppCommands.toggleSidebar, {
          shortcut: "Strg+B",
        }),
        item("Suchen & Befehle", <Search />, () => useUiStore.getState().setPaletteOpen(true), {
          shortcut: "Strg+K",
        }),
        separator,
        item("Vollbild", <Maximize2 />, () => void AppCommands.toggleFullscreen(), {
          shortcut: "F11",
        }),
      ],
    },
    {
      label: "Verbindung",
      entries: [
        item("Verbinden", <Plug />, onConnection(AppCommands.connect), {
          shortcut: "Enter",
          disabled: !connectionId || selectedHasSession,
        }),
        item("Neu verbinden", <RefreshCw />, onConnection(AppCommands.reconnect), {
          disabled: !selectedHasSession,
        }),
        item("Trennen", <Unplug />, onConnection(AppCommands.disconnect), {
          shortcut: "Strg+Umschalt+W",
          disabled: !selectedHasSession,
        }),
        separator,
        item("Nächster Tab", <ArrowRight />, () => AppCommands.switchSession(1), {
          shortcut: "Strg+Tab",
          disabled: !sessionsOpen,
        }),
        item("Vorheriger Tab", <ArrowLeft />, () => AppCommands.switchSession(-1), {
          shortcut: "Strg+Umschalt+Tab",
          disabled: !sessionsOpen,
        }),
        item("Alle Sitzungen trennen", <Unplug />, AppCommands.disconnectAll, {
          danger: true,
          disabled: !sessionsOpen,
        }),
      ],
    },
    {
      label: "Extras",
      entries: [
        item("Credentials…", <KeyRound />, () =>
          openCredentialsManager(useUiStore.getState().selected),
        ),
        item("Einstellungen…", <Settings />, openSettings, { shortcut: "Strg+," }),
      ],
    },
    {
      label: "Hilfe",
      entries: [
        item("Hilfe", <CircleHelp />, () => showHelp(contextHelpTopic()), { shortcut: "F1" }),
        item("Erste Schritte", <Rocket />, () => showHelp("erste-schritte")),
        item("Wie kann ich …?", <Lightbulb />, () => showHelp("wie-erste-verbindung")),
        item("Häufige Fragen", <MessageCircleQuestion />, () => showHelp("faq-master-vergessen")),
        item("Stichwortverzeichnis", <ListOrdered />, () =>
          useHelpStore.getState().show(undefined, "index"),
        ),
        item("Tastenkürzel", <Keyboard />, () => showHelp("tastenkuerzel")),
        separator,
        item(`Über ${brand.name}`, <Info />, () =>
          useUiStore.getState().openDialog({ type: "about" }),
        ),
      ],
    },
  ];
}
