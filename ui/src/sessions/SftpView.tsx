import { ArrowLeftRight } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { errorText } from "../bridge/errorText";
import { listenEvent } from "../bridge/events";
import { onWebviewDrop } from "../bridge/fileDrop";
import { invokeCommand } from "../bridge/invokeCommand";
import { openWithDefaultApp } from "../bridge/opener";
import { isDesktopApp } from "../bridge/shell";
import { Tooltip } from "../components/ui/tooltip";
import { FilePane, type FilePaneHandle } from "../files/FilePane";
import type { FilesPayload } from "../files/filesPayload";
import type { FileEntry, LocalPlaces, Place } from "../files/fileEntry";
import { localFileSource, remoteFileSource, type FileSide } from "../files/fileSource";
import { HelpHint } from "../help/HelpHint";
import { settingValue } from "../lib/settingsSchema";
import { useSessionStore, type SessionState } from "../stores/sessionStore";
import { notify } from "../stores/toastStore";
import { ConflictDialog } from "./ConflictDialog";
import { listenSessionState } from "./sessionStateEvent";
import type { SessionViewProps } from "./sessionViewProps";
import { TransferPanel } from "./TransferPanel";
import { useSessionFocus } from "./useSessionFocus";
import {
  addTransfer,
  applyProgress,
  conflictingNames,
  isActive,
  localFileName,
  preparingStatus,
  transferLabel,
  type ConflictPolicy,
  type TransferDirection,
  type TransferItem,
  type TransferProgress,
  type TransferRecord,
} from "./transferRecords";

interface OpenSession {
  iid: string;
  home: string;
}

interface ConflictQuestion {
  names: string[];
  answer: (policy: ConflictPolicy | null) => void;
}

function itemsFrom(
  entries: ReadonlyArray<{ path: string; name: string; isDir: boolean }>,
  dstDir: string,
) {
  return entries.map((e): TransferItem => ({ src: e.path, dstDir, name: e.name, isDir: e.isDir }));
}

function isTextField(target: EventTarget | null): boolean {
  return (
    target instanceof HTMLElement &&
    (target.isContentEditable || target.tagName === "INPUT" || target.tagName === "TEXTAREA")
  );
}

// Two panes (this computer, the server) and the transfers between them.
export default function SftpView({ session, connection, visible }: SessionViewProps) {
  const [open, setOpen] = useState<OpenSession | null>(null);
  const [places, setPlaces] = useState<LocalPlaces | null>(null);
  const [activeSide, setActiveSide] = useState<FileSide>("remote");
  const [transfers, setTransfers] = useState<TransferRecord[]>([]);
  const [expanded, setExpanded] = useState(true);
  const [conflict, setConflict] = useState<ConflictQuestion | null>(null);
  const localPane = useRef<FilePaneHandle>(null);
  const remotePane = useRef<FilePaneHandle>(null);
  const rootRef = useRef<HTMLDivElement>(null);
  const transfersRef = useRef(transfers);
  transfersRef.current = transfers;

  const setSessionState = useCallback(
    (state: SessionState, message?: string) =>
      useSessionStore.getState().setState(connection.id, state, message),
    [connection.id],
  );

  useEffect(() => {
    if (!isDesktopApp) {
      setSessionState("error", "SFTP ist nur in der Desktop-App verfügbar.");
      return;
    }
    const iid = `${session.id}:${crypto.randomUUID().slice(0, 8)}`;
    const login = useSessionStore.getState().logins[connection.id] ?? null;
    let mounted = true;
    let unlisten: (() => void) | null = null;
    setOpen(null);
    // The session reports its end (a lost server) the way the other kinds do.
    void listenSessionState(iid, (state, message) => {
      if (mounted && state !== "connected") setSessionState(state, message);
    })
      .then((stop) => {
        if (!mounted) {
          stop();
          return;
        }
        unlisten = stop;
        return Promise.all([
          invokeCommand<{ home: string }>("sftp_open", {
            sessionId: iid,
            connectionId: connection.id,
            login,
          }),
          invokeCommand<LocalPlaces>("local_places"),
        ]).then(([opened, local]) => {
          if (!mounted) return;
          setPlaces(local);
          setOpen({ iid, home: opened.home });
          setSessionState("connected");
        });
      })
      .catch((error: unknown) => {
        if (mounted) setSessionState("error", errorText(error));
      });
    return () => {
      mounted = false;
      unlisten?.();
      void invokeCommand("sftp_close", { sessionId: iid }).catch(() => {});
    };
    // A new session of the store (reconnect) opens again; the connection's fields do not.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [session.id]);

  const localSource = useMemo(() => localFileSource(places?.places ?? []), [places]);
  const remoteSource = useMemo(() => (open ? remoteFileSource(open.iid) : null), [open]);

  const finishTransfer = useCallback((record: TransferRecord) => {
    if (record.openAfter) {
      openWithDefaultApp(record.openAfter).catch((error: unknown) =>
        notify.error(errorText(error)),
      );
      return;
    }
    const pane = record.direction === "upload" ? remotePane.current : localPane.current;
    void pane?.refresh();
  }, []);

  // Progress events are gathered and applied once per frame.
  useEffect(() => {
    if (!open) return;
    let pending: TransferProgress[] = [];
    let frame: number | null = null;
    let stopped = false;
    const flush = () => {
      frame = null;
      const events = pending;
      pending = [];
      const { list, finished } = applyProgress(transfersRef.current, events);
      if (list !== transfersRef.current) {
        transfersRef.current = list;
        setTransfers(list);
      }
      finished.forEach(finishTransfer);
    };
    let unlisten: (() => void) | null = null;
    void listenEvent<TransferProgress>("sftp://transfer", (event) => {
      const payload = event.payload;
      if (payload.sessionId !== open.iid) return;
      if (payload.state === "error")
        notify.error(`Übertragung fehlgeschlagen: ${payload.message ?? ""}`);
      pending.push(payload);
      frame ??= requestAnimationFrame(flush);
    }).then((stop) => {
      if (stopped) stop();
      else unlisten = stop;
    });
    return () => {
      stopped = true;
      unlisten?.();
      if (frame !== null) cancelAnimationFrame(frame);
    };
  }, [open, finishTransfer]);

  const askConflict = (names: string[]) =>
    new Promise<ConflictPolicy | null>((resolve) => {
      setConflict({
        names,
        answer: (policy) => {
          setConflict(null);
          resolve(policy);
        },
      });
    });

  const startTransfer = async (
    direction: TransferDirection,
    items: TransferItem[],
    targetDir: string,
    openAfter?: string,
  ) => {
    if (!open || items.length === 0) return;
    let policy: ConflictPolicy = "overwrite";
    if (openAfter === undefined) {
      const destination = direction === "upload" ? remoteSource : localSource;
      try {
        const listed = (await destination?.list(targetDir)) ?? [];
        const names = conflictingNames(
          items,
          listed.map((e) => e.name),
        );
        if (names.length > 0) {
          const answer = await askConflict(names);
          if (answer === null) return;
          policy = answer;
        }
      } catch {
        // Without a listing every file is simply written.
      }
    }
    const record: TransferRecord = {
      id: crypto.randomUUID(),
      direction,
      label: transferLabel(items),
      targetDir,
      ...preparingStatus,
      ...(openAfter !== undefined ? { openAfter } : {}),
    };
    const next = addTransfer(transfersRef.current, record);
    transfersRef.current = next;
    setTransfers(next);
    setExpanded(true);
    try {
      await invokeCommand("sftp_transfer", {
        sessionId: open.iid,
        transferId: record.id,
        direction,
        items,
        conflict: policy,
      });
    } catch (error) {
      const text = errorText(error);
      notify.error(text);
      const failed = transfersRef.current.map((r) =>
        r.id === record.id ? { ...r, state: "error" as const, message: text } : r,
      );
      transfersRef.current = failed;
      setTransfers(failed);
    }
  };

  const sendFromLocal = (entries: FileEntry[]) => {
    const target = remotePane.current?.path;
    if (target) void startTransfer("upload", itemsFrom(entries, target), target);
  };
  const sendFromRemote = (entries: FileEntry[]) => {
    const target = localPane.current?.path ?? "";
    if (target === "") {
      notify.info("Bitte links zuerst einen lokalen Zielordner öffnen.");
      return;
    }
    void startTransfer("download", itemsFrom(entries, target), target);
  };
  const receiveOnRemote = (payload: FilesPayload, folder: string) =>
    void startTransfer("upload", itemsFrom(payload.items, folder), folder);
  const receiveOnLocal = (payload: FilesPayload, folder: string) => {
    if (folder === "") return;
    void startTransfer("download", itemsFrom(payload.items, folder), folder);
  };

  const openLocal = (entry: FileEntry) =>
    openWithDefaultApp(entry.path).catch((error: unknown) => notify.error(errorText(error)));
  const openRemote = async (entry: FileEntry) => {
    let folder: string;
    try {
      folder = await invokeCommand<string>("local_temp_dir");
    } catch (error) {
      notify.error(errorText(error));
      return;
    }
    const name = localFileName(entry.name);
    const target = `${folder}/${name}`;
    await startTransfer(
      "download",
      [{ src: entry.path, dstDir: folder, name, isDir: false }],
      folder,
      target,
    );
  };

  // Files from the file manager go to the server side only.
  const dropState = useRef({ visible, open, receive: (_p: string[], _f: string) => {} });
  dropState.current = {
    visible,
    open,
    receive: (paths: string[], folder: string) => {
      invokeCommand<FileEntry[]>("local_stat", { paths })
        .then((entries) => startTransfer("upload", itemsFrom(entries, folder), folder))
        .catch((error: unknown) => notify.error(errorText(error)));
    },
  };
  useEffect(
    () =>
      onWebviewDrop((drop) => {
        const state = dropState.current;
        if (drop.type !== "drop" || !state.visible || !state.open) return;
        const element = document.elementFromPoint(drop.position.x, drop.position.y);
        const root = rootRef.current;
        if (!element || !root || !root.contains(element)) return;
        const pane = element.closest<HTMLElement>("[data-file-pane]");
        if (pane?.dataset.filePane === "local") {
          notify.info("Dateien aus dem Dateimanager bitte auf die Server-Seite (rechts) ziehen.");
          return;
        }
        if (pane?.dataset.filePane !== "remote") return;
        const row = element.closest<HTMLElement>("[data-folder-path]");
        const folder = row?.dataset.folderPath ?? remotePane.current?.path;
        if (folder) state.receive(drop.paths, folder);
      }),
    [],
  );

  useSessionFocus(
    connection.id,
    { take: () => (activeSide === "local" ? localPane : remotePane).current?.focus() },
    open !== null && places !== null && session.state === "connected",
    visible,
  );

  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.key !== "Tab" || event.ctrlKey || isTextField(event.target)) return;
    event.preventDefault();
    const next: FileSide = activeSide === "local" ? "remote" : "local";
    setActiveSide(next);
    (next === "local" ? localPane : remotePane).current?.focus();
  };

  if (!open || !places || !remoteSource) return <div className="h-full" />;

  const localPath = String(settingValue(connection.settings, "sftp", "localPath") ?? "");
  const localStart = localPath !== "" ? localPath : places.home;
  const placeList: Place[] = places.places;

  return (
    <div
      ref={rootRef}
      className="flex h-full min-h-0 flex-col gap-2 p-2"
      onKeyDown={onKeyDown}
      data-sftp-view={open.iid}
    >
      <div className="flex min-h-0 flex-1 gap-1.5">
        <FilePane
          ref={localPane}
          source={localSource}
          initialPath={localStart}
          title="Dieser Computer"
          places={placeList}
          active={activeSide === "local"}
          onActivate={() => setActiveSide("local")}
          onSendToOther={sendFromLocal}
          onReceive={receiveOnLocal}
          onOpenFile={(entry) => void openLocal(entry)}
        />
        <div className="flex w-7 shrink-0 flex-col items-center justify-center gap-2 text-fg-muted">
          <Tooltip content="F5 überträgt die Auswahl auf die andere Seite, Tab wechselt die Seite">
            <span>
              <ArrowLeftRight className="size-4" />
            </span>
          </Tooltip>
          <HelpHint
            text="Dateien auf die andere Seite ziehen oder markieren und F5 drücken. Tab wechselt die aktive Seite."
            topic="sftp"
          />
        </div>
        <FilePane
          ref={remotePane}
          source={remoteSource}
          initialPath={open.home}
          title={`${connection.name} · ${connection.host}`}
          places={placeList}
          active={activeSide === "remote"}
          onActivate={() => setActiveSide("remote")}
          onSendToOther={sendFromRemote}
          onReceive={receiveOnRemote}
          onOpenFile={(entry) => void openRemote(entry)}
        />
      </div>
      <TransferPanel
        transfers={transfers}
        expanded={expanded}
        onToggle={() => setExpanded((e) => !e)}
        onClearFinished={() => setTransfers((list) => list.filter(isActive))}
        onCancel={(id) =>
          void invokeCommand("sftp_transfer_cancel", { transferId: id }).catch((error: unknown) =>
            notify.error(errorText(error)),
          )
        }
      />
      {conflict && <ConflictDialog names={conflict.names} onAnswer={conflict.answer} />}
    </div>
  );
}
