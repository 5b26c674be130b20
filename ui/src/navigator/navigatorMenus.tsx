import {
  Copy,
  FolderPlus,
  KeyRound,
  Pencil,
  Plug,
  Plus,
  RefreshCw,
  Star,
  StarOff,
  Trash2,
  Unplug,
  Users,
} from "lucide-react";
import { AppCommands } from "../commands/appCommands";
import type { MenuEntry } from "../components/ui/menu";
import { ProtocolIcon } from "../components/ProtocolIcon";
import { protocolLabel, protocolOrder } from "../lib/protocols";
import { useSessionStore } from "../stores/sessionStore";
import { useTreeStore } from "../stores/treeStore";
import type { NodeRef } from "../types/records";
import { openCredentialsManager } from "./openCredentialsManager";

const separator: MenuEntry = { type: "separator" };

// `ref` undefined leaves the place to the selection; null asks for the first project.
export function newConnectionSubmenu(ref: NodeRef | null | undefined): MenuEntry {
  return {
    type: "submenu",
    label: "Neue Verbindung",
    icon: <Plus />,
    items: protocolOrder.map((protocol) => ({
      type: "item",
      label: `${protocolLabel[protocol]}…`,
      icon: <ProtocolIcon protocol={protocol} />,
      onSelect: () => AppCommands.newConnection(ref, protocol),
    })),
  };
}

export function createMenuEntries(ref: NodeRef | null): MenuEntry[] {
  return [
    newConnectionSubmenu(ref),
    {
      type: "item",
      label: "Neuer Ordner…",
      icon: <FolderPlus />,
      onSelect: () => AppCommands.newFolder(ref),
    },
    { type: "item", label: "Neues Projekt…", icon: <Plus />, onSelect: AppCommands.newTenant },
    {
      type: "item",
      label: ref ? "Neue Credentials (Projekt)…" : "Neue Credentials (global)…",
      icon: <KeyRound />,
      onSelect: () => AppCommands.newCredential(ref),
    },
  ];
}

const removeEntry = (ref: NodeRef): MenuEntry => ({
  type: "item",
  label: "Löschen",
  icon: <Trash2 />,
  danger: true,
  onSelect: () => AppCommands.remove(ref),
});

const editEntry = (ref: NodeRef): MenuEntry => ({
  type: "item",
  label: "Eigenschaften…",
  icon: <Pencil />,
  shortcut: "F2",
  onSelect: () => AppCommands.edit(ref),
});

export function nodeMenuEntries(ref: NodeRef): MenuEntry[] {
  if (ref.kind !== "connection")
    return [
      ...createMenuEntries(ref),
      separator,
      ...(ref.kind === "tenant"
        ? [
            {
              type: "item",
              label: "Credentials…",
              icon: <Users />,
              onSelect: () => openCredentialsManager(ref),
            } satisfies MenuEntry,
          ]
        : []),
      editEntry(ref),
      separator,
      removeEntry(ref),
    ];
  const id = ref.id;
  const hasSession = useSessionStore.getState().sessions[id] !== undefined;
  const favorite = useTreeStore.getState().connections.find((c) => c.id === id)?.favorite ?? false;
  const sessionEntries: MenuEntry[] = hasSession
    ? [
        {
          type: "item",
          label: "Neu verbinden",
          icon: <RefreshCw />,
          onSelect: () => AppCommands.reconnect(id),
        },
        {
          type: "item",
          label: "Trennen",
          icon: <Unplug />,
          onSelect: () => AppCommands.disconnect(id),
        },
      ]
    : [
        {
          type: "item",
          label: "Verbinden",
          icon: <Plug />,
          onSelect: () => AppCommands.connect(id),
        },
      ];
  return [
    ...sessionEntries,
    separator,
    editEntry(ref),
    {
      type: "item",
      label: "Duplizieren",
      icon: <Copy />,
      onSelect: () => void AppCommands.duplicate(id),
    },
    {
      type: "item",
      label: favorite ? "Aus Favoriten entfernen" : "Zu Favoriten",
      icon: favorite ? <StarOff /> : <Star />,
      onSelect: () => void AppCommands.toggleFavorite(id),
    },
    separator,
    ...createMenuEntries(ref),
    separator,
    removeEntry(ref),
  ];
}

export function credentialMenuEntries(credentialId: string): MenuEntry[] {
  return [
    {
      type: "item",
      label: "Bearbeiten…",
      icon: <Pencil />,
      onSelect: () => AppCommands.editCredential(credentialId),
    },
    separator,
    {
      type: "item",
      label: "Neue Credentials (global)…",
      icon: <KeyRound />,
      onSelect: () => AppCommands.newCredential(null),
    },
    separator,
    {
      type: "item",
      label: "Löschen",
      icon: <Trash2 />,
      danger: true,
      onSelect: () => AppCommands.removeCredential(credentialId),
    },
  ];
}
