import {
  Copy,
  Download,
  ExternalLink,
  FolderOpen,
  FolderPlus,
  Pencil,
  RefreshCw,
  Trash2,
  Upload,
} from "lucide-react";
import type { MenuEntry } from "../components/ui/menu";
import type { FileEntry } from "./fileEntry";
import type { FileSide } from "./fileSource";

export interface FileMenuState {
  side: FileSide;
  selected: FileEntry[];
  // The pane shows the places, where nothing but opening and refreshing applies.
  inPlaces: boolean;
}

export interface FileMenuActions {
  open: (entry: FileEntry) => void;
  send: (entries: FileEntry[]) => void;
  rename: (path: string) => void;
  copyPaths: () => void;
  remove: () => void;
  newFolder: () => void;
  refresh: () => void;
}

// The pane's context menu for what is selected: opening a single entry, sending, renaming a single
// one, copying paths and removing the selection, then a new folder and refreshing. The shortcuts
// shown are the list's keys.
export function fileMenuEntries(
  { side, selected, inPlaces }: FileMenuState,
  actions: FileMenuActions,
): MenuEntry[] {
  const menu: MenuEntry[] = [];
  const local = side === "local";
  const only = selected.length === 1 ? selected[0]! : null;
  if (only)
    menu.push({
      type: "item",
      label: only.isDir ? "Öffnen" : "Öffnen mit Standard-App",
      icon: only.isDir ? <FolderOpen /> : <ExternalLink />,
      shortcut: "Enter",
      onSelect: () => actions.open(only),
    });
  if (selected.length > 0 && !inPlaces) {
    menu.push(
      {
        type: "item",
        label: local ? "Hochladen" : "Herunterladen",
        icon: local ? <Upload /> : <Download />,
        shortcut: "F5",
        onSelect: () => actions.send(selected),
      },
      { type: "separator" },
    );
    if (only)
      menu.push({
        type: "item",
        label: "Umbenennen",
        icon: <Pencil />,
        shortcut: "F2",
        onSelect: () => actions.rename(only.path),
      });
    menu.push(
      { type: "item", label: "Pfad kopieren", icon: <Copy />, onSelect: actions.copyPaths },
      { type: "separator" },
      {
        type: "item",
        label: local ? "In den Papierkorb" : "Löschen",
        icon: <Trash2 />,
        shortcut: "Entf",
        danger: true,
        onSelect: actions.remove,
      },
      { type: "separator" },
    );
  }
  if (!inPlaces)
    menu.push({
      type: "item",
      label: "Neuer Ordner",
      icon: <FolderPlus />,
      shortcut: "F7",
      onSelect: actions.newFolder,
    });
  menu.push({
    type: "item",
    label: "Aktualisieren",
    icon: <RefreshCw />,
    shortcut: "Strg+R",
    onSelect: actions.refresh,
  });
  return menu;
}
