import { ArrowLeftRight } from "lucide-react";
import { useMemo, useRef, useState } from "react";
import { Tooltip } from "../../components/ui/tooltip";
import { FilePane, type FilePaneHandle } from "../../files/FilePane";
import type { Place } from "../../files/fileEntry";
import { localFileSource, remoteFileSource, type FileSide } from "../../files/fileSource";
import { HelpHint } from "../../help/HelpHint";
import { isEditableTarget } from "../../keyboard/editableTarget";
import { settingValue } from "../../lib/settingsSchema";
import { ConflictDialog } from "./ConflictDialog";
import type { SessionViewProps } from "../sessionViewProps";
import { finishedIn, sftpFlows } from "./sftpFlows";
import { TransferPanel } from "./TransferPanel";
import { useFileManagerDrop } from "./useFileManagerDrop";
import { useSessionFocus } from "../useSessionFocus";
import { useSftpSession } from "./useSftpSession";
import { useSftpTransfers } from "./useSftpTransfers";

// Two panes (this computer, the server) and the transfers between them.
export default function SftpView({ session, connection, visible }: SessionViewProps) {
  const open = useSftpSession(session, connection);
  const [activeSide, setActiveSide] = useState<FileSide>("remote");
  const local = useRef<FilePaneHandle>(null);
  const remote = useRef<FilePaneHandle>(null);
  const rootRef = useRef<HTMLDivElement>(null);
  const places = open?.places;
  const localSource = useMemo(() => localFileSource(places?.places ?? []), [places]);
  const remoteSource = useMemo(() => (open ? remoteFileSource(open.sessionId) : null), [open]);
  const panes = { local, remote };
  const transfers = useSftpTransfers(
    open?.sessionId ?? null,
    { upload: remoteSource, download: localSource },
    finishedIn(panes),
  );
  const flows = sftpFlows(panes, transfers.start);

  useFileManagerDrop(
    rootRef,
    visible && open !== null,
    () => remote.current?.path,
    flows.receiveFromDesktop,
  );

  const paneOf = (side: FileSide) => (side === "local" ? local : remote).current;
  useSessionFocus(
    connection.id,
    { take: () => paneOf(activeSide)?.focus() },
    open !== null && session.state === "connected",
    visible,
  );

  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.key !== "Tab" || event.ctrlKey || isEditableTarget(event.target)) return;
    event.preventDefault();
    const next: FileSide = activeSide === "local" ? "remote" : "local";
    setActiveSide(next);
    paneOf(next)?.focus();
  };

  if (!open || !remoteSource) return <div className="h-full" />;

  const localPath = String(settingValue(connection.settings, "sftp", "localPath") ?? "");
  const localStart = localPath !== "" ? localPath : open.places.home;
  const placeList: Place[] = open.places.places;

  return (
    <div
      ref={rootRef}
      className="flex h-full min-h-0 flex-col gap-2 p-2"
      onKeyDown={onKeyDown}
      data-sftp-view={open.sessionId}
    >
      <div className="flex min-h-0 flex-1 gap-1.5">
        <FilePane
          ref={local}
          source={localSource}
          initialPath={localStart}
          title="Dieser Computer"
          places={placeList}
          active={activeSide === "local"}
          onActivate={() => setActiveSide("local")}
          onSendToOther={flows.sendFromLocal}
          onReceive={flows.receiveOnLocal}
          onOpenFile={flows.openLocal}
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
          ref={remote}
          source={remoteSource}
          initialPath={open.home}
          title={`${connection.name} · ${connection.host}`}
          places={placeList}
          active={activeSide === "remote"}
          onActivate={() => setActiveSide("remote")}
          onSendToOther={flows.sendFromRemote}
          onReceive={flows.receiveOnRemote}
          onOpenFile={(entry) => void flows.openRemote(entry)}
        />
      </div>
      <TransferPanel
        transfers={transfers.transfers}
        expanded={transfers.expanded}
        onToggle={transfers.toggleExpanded}
        onClearFinished={transfers.clearFinished}
        onCancel={transfers.cancel}
      />
      {transfers.conflict && (
        <ConflictDialog names={transfers.conflict.names} onAnswer={transfers.conflict.answer} />
      )}
    </div>
  );
}
