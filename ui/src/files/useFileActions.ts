import { useState } from "react";
import { errorText } from "../bridge/errorText";
import { notify } from "../stores/toastStore";
import { useUiStore } from "../stores/uiStore";
import { entriesLabel } from "./entriesLabel";
import type { FileEntry } from "./fileEntry";
import { entryNameRefusal } from "./entryName";
import type { FileSource } from "./fileSource";

export interface FileActionsParts {
  source: FileSource;
  // The folder shown; "" for the places, null before the first listing.
  path: string | null;
  entries: FileEntry[];
  selected: FileEntry[];
  refresh: () => Promise<void>;
  selectOnly: (path: string) => void;
  // Gives the keyboard back to the list once an action is done.
  focusList: () => void;
}

// What the pane does to its entries: remove (after asking), rename in place (replacing a file only
// when the user agrees, never a folder), a new folder, the paths to the clipboard. Names are checked
// before the source sees them; each failure is a toast, and the list is read again after a change.
export function useFileActions({
  source,
  path,
  entries,
  selected,
  refresh,
  selectOnly,
  focusList,
}: FileActionsParts) {
  const [renaming, setRenaming] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const inPlaces = path === "";

  // The name typed for a new entry, or none when there is nothing to do.
  const checkedName = (typed: string, unchanged?: string): string | null => {
    const name = typed.trim();
    if (name === "" || name === unchanged || path === null) return null;
    const refusal = entryNameRefusal(name);
    if (!refusal) return name;
    notify.error(refusal);
    return null;
  };

  const remove = () => {
    if (inPlaces || selected.length === 0) return;
    const targets = selected;
    const name = entriesLabel(targets, "quoted");
    const local = source.side === "local";
    const anyFolder = targets.some((e) => e.isDir);
    useUiStore.getState().openDialog({
      type: "confirm",
      title: local ? "In den Papierkorb verschieben?" : "Endgültig löschen?",
      message: local
        ? `${name} wird in den Papierkorb verschoben.`
        : `${name} wird auf dem Server endgültig gelöscht${anyFolder ? " – Ordner samt Inhalt" : ""}.`,
      confirmLabel: "Löschen",
      danger: true,
      onConfirm: async () => {
        try {
          await source.remove(targets.map((e) => e.path));
        } catch (error) {
          notify.error(errorText(error));
        }
        await refresh();
        focusList();
      },
    });
  };

  const startRename = (entryPath: string | null) => {
    if (inPlaces || entryPath === null) return;
    setRenaming(entryPath);
  };
  const renameTo = async (entry: FileEntry, target: string, replace: boolean) => {
    try {
      await (replace ? source.replace : source.rename)(entry.path, target);
      await refresh();
      selectOnly(target);
    } catch (error) {
      notify.error(errorText(error));
    }
    focusList();
  };
  const commitRename = async (entry: FileEntry, typed: string) => {
    setRenaming(null);
    const name = checkedName(typed, entry.name);
    if (name === null || path === null) return focusList();
    const target = source.join(path, name);
    const existing = entries.find((e) => e.name === name);
    if (!existing) return renameTo(entry, target, false);
    if (existing.isDir) {
      notify.error(`„${name}“ ist ein Ordner und wird nicht ersetzt.`);
      return focusList();
    }
    useUiStore.getState().openDialog({
      type: "confirm",
      title: "Ersetzen?",
      message: `„${name}“ gibt es in diesem Ordner bereits. Die vorhandene Datei wird ersetzt.`,
      confirmLabel: "Ersetzen",
      danger: true,
      onConfirm: () => renameTo(entry, target, true),
    });
  };
  const cancelRename = () => {
    setRenaming(null);
    focusList();
  };

  const startCreate = () => {
    if (!inPlaces && path !== null) setCreating(true);
  };
  const commitCreate = async (typed: string) => {
    setCreating(false);
    const name = checkedName(typed);
    if (name === null || path === null) return focusList();
    const target = source.join(path, name);
    try {
      await source.mkdir(target);
      await refresh();
      selectOnly(target);
    } catch (error) {
      notify.error(errorText(error));
    }
    focusList();
  };
  const cancelCreate = () => {
    setCreating(false);
    focusList();
  };

  const copyPaths = () => {
    void navigator.clipboard?.writeText(selected.map((e) => e.path).join("\n")).catch(() => {});
  };

  return {
    renaming,
    creating,
    remove,
    startRename,
    commitRename,
    cancelRename,
    startCreate,
    commitCreate,
    cancelCreate,
    copyPaths,
  };
}
