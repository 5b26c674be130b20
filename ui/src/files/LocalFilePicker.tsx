import { ArrowUp } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { errorText } from "../bridge/errorText";
import { invokeCommand } from "../bridge/invokeCommand";
import { isDesktopApp } from "../bridge/shell";
import { Button } from "../components/ui/button";
import { IconButton } from "../components/ui/iconButton";
import { Spinner } from "../components/ui/spinner";
import { TextInput } from "../components/ui/textInput";
import { notify } from "../stores/toastStore";
import type { FileEntry, LocalPlaces, Place } from "./fileEntry";
import { EntryIcon } from "./fileIcons";
import { localFileSource, placesLabel } from "./fileSource";
import { nameCollator } from "./fileSort";

export interface LocalFilePickerProps {
  mode?: "file" | "folder";
  accept?: (name: string) => boolean;
  onPick: (path: string) => void;
  busy?: boolean;
  startPath?: string;
  emptyText?: string;
}

const acceptAll = () => true;

function pickerEntries(
  entries: FileEntry[],
  mode: "file" | "folder",
  accept: (name: string) => boolean,
) {
  return entries
    .filter((entry) => entry.isDir || (mode === "file" && accept(entry.name)))
    .sort((a, b) =>
      a.isDir !== b.isDir ? (a.isDir ? -1 : 1) : nameCollator.compare(a.name, b.name),
    );
}

function startFolder(places: LocalPlaces, startPath: string | undefined): string {
  if (startPath) return startPath;
  return places.places.find((place) => place.label === "Dokumente")?.path ?? places.home;
}

// A small local folder and file chooser for dialogs (backup folder, restore and import files).
export function LocalFilePicker(props: LocalFilePickerProps) {
  if (!isDesktopApp)
    return <p className="text-[13px] text-fg-muted">Nur in der Desktop-App verfügbar.</p>;
  return <DesktopFilePicker {...props} />;
}

function DesktopFilePicker({
  mode = "file",
  accept = acceptAll,
  onPick,
  busy = false,
  startPath,
  emptyText = "Keine passenden Dateien in diesem Ordner.",
}: LocalFilePickerProps) {
  const [places, setPlaces] = useState<Place[] | null>(null);
  const [folder, setFolder] = useState<string | null>(null);
  const [entries, setEntries] = useState<FileEntry[]>([]);
  const [address, setAddress] = useState("");
  const source = useMemo(() => localFileSource(places ?? []), [places]);
  // Callers pass inline tests; a new function each render must not list the folder again.
  const acceptRef = useRef(accept);
  acceptRef.current = accept;

  useEffect(() => {
    let live = true;
    invokeCommand<LocalPlaces>("local_places")
      .then((reply) => {
        if (!live) return;
        setPlaces(reply.places);
        setFolder(startFolder(reply, startPath));
      })
      .catch((error: unknown) => notify.error(errorText(error)));
    return () => {
      live = false;
    };
  }, [startPath]);

  useEffect(() => {
    if (folder === null || places === null) return;
    let live = true;
    setAddress(source.display(folder));
    source
      .list(folder)
      .then((listed) => {
        if (live) setEntries(pickerEntries(listed, mode, acceptRef.current));
      })
      .catch((error: unknown) => {
        if (!live) return;
        notify.error(errorText(error));
        if (folder !== "") setFolder("");
      });
    return () => {
      live = false;
    };
  }, [folder, places, source, mode]);

  if (folder === null || places === null) return <Spinner className="m-3 text-fg-muted" />;

  const parent = source.parent(folder);
  const inPlaces = folder === "";
  const placeOf = (entry: FileEntry) =>
    inPlaces ? places.find((p) => p.path === entry.path) : undefined;

  const submitAddress = () => {
    const text = address.trim();
    if (text === "") return;
    if (mode === "file" && text !== placesLabel && accept(text)) {
      onPick(text);
      return;
    }
    setFolder(text === placesLabel ? "" : text);
  };

  return (
    <div className="flex flex-col gap-2">
      <div className="flex items-center gap-1.5">
        <IconButton
          label="Übergeordneter Ordner"
          icon={<ArrowUp className="size-4" />}
          disabled={parent === null}
          onClick={() => parent !== null && setFolder(parent)}
        />
        <TextInput
          aria-label="Pfad"
          value={address}
          onChange={(event) => setAddress(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") {
              event.preventDefault();
              submitAddress();
            }
          }}
        />
        {busy && <Spinner className="text-fg-muted" />}
      </div>
      <ul
        role="listbox"
        aria-label="Dateien"
        className="h-[280px] overflow-auto rounded-lg bg-app/60 p-1 shadow-[inset_0_0_0_1px_var(--color-line)]"
      >
        {entries.map((entry) => (
          <li
            key={entry.path}
            role="option"
            aria-selected={false}
            className="flex h-7 cursor-default select-none items-center gap-2 rounded-md px-2 text-[13px] hover:bg-hover"
            title={entry.name}
            onClick={() => !entry.isDir && onPick(entry.path)}
            onDoubleClick={() => (entry.isDir ? setFolder(entry.path) : onPick(entry.path))}
          >
            <EntryIcon entry={entry} place={placeOf(entry)} />
            <span className="truncate">{entry.name}</span>
          </li>
        ))}
        {entries.length === 0 && !inPlaces && (
          <li className="px-2 py-3 text-[12px] text-fg-muted">
            {mode === "folder" ? "Keine Unterordner." : emptyText}
          </li>
        )}
      </ul>
      <div className="flex items-center justify-between gap-3 text-[12px] text-fg-muted">
        {mode === "folder" ? (
          <>
            <span>Doppelklick öffnet Ordner.</span>
            <Button variant="primary" size="sm" disabled={inPlaces} onClick={() => onPick(folder)}>
              Diesen Ordner verwenden
            </Button>
          </>
        ) : (
          <span>Doppelklick öffnet Ordner, Klick auf eine Datei wählt sie aus.</span>
        )}
      </div>
    </div>
  );
}
