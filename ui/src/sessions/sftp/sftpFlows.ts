import type { RefObject } from "react";
import { errorText } from "../../bridge/errorText";
import { invokeCommand } from "../../bridge/invokeCommand";
import { openWithDefaultApp } from "../../bridge/opener";
import type { FilePaneHandle } from "../../files/FilePane";
import type { FilesPayload } from "../../files/filesPayload";
import type { FileEntry } from "../../files/fileEntry";
import { notify } from "../../stores/toastStore";
import { localFileName, type TransferItem, type TransferRecord } from "./transferRecords";
import type { TransferStart } from "./useSftpTransfers";

export interface SftpPanes {
  local: RefObject<FilePaneHandle | null>;
  remote: RefObject<FilePaneHandle | null>;
}

function itemsFrom(
  entries: ReadonlyArray<{ path: string; name: string; isDir: boolean }>,
  dstDir: string,
): TransferItem[] {
  return entries.map((e) => ({ src: e.path, dstDir, name: e.name, isDir: e.isDir }));
}

const showError = (error: unknown) => notify.error(errorText(error));

// What each pane does with the user's files: send the selection across (F5), take a drop from the
// other pane or the desktop, open a file (a server's file by way of a download into a temporary folder).
export function sftpFlows(panes: SftpPanes, start: (transfer: TransferStart) => Promise<void>) {
  return {
    sendFromLocal: (entries: FileEntry[]) => {
      const target = panes.remote.current?.path;
      if (target)
        void start({ direction: "upload", items: itemsFrom(entries, target), targetDir: target });
    },
    sendFromRemote: (entries: FileEntry[]) => {
      const target = panes.local.current?.path ?? "";
      if (target === "") {
        notify.info("Bitte links zuerst einen lokalen Zielordner öffnen.");
        return;
      }
      void start({ direction: "download", items: itemsFrom(entries, target), targetDir: target });
    },
    receiveOnRemote: (payload: FilesPayload, folder: string) =>
      void start({
        direction: "upload",
        items: itemsFrom(payload.items, folder),
        targetDir: folder,
      }),
    receiveOnLocal: (payload: FilesPayload, folder: string) => {
      if (folder === "") return;
      void start({
        direction: "download",
        items: itemsFrom(payload.items, folder),
        targetDir: folder,
      });
    },
    // Files from the desktop's file manager go to the server only.
    receiveFromDesktop: (entries: FileEntry[], folder: string) =>
      void start({ direction: "upload", items: itemsFrom(entries, folder), targetDir: folder }),
    openLocal: (entry: FileEntry) => void openWithDefaultApp(entry.path).catch(showError),
    openRemote: async (entry: FileEntry) => {
      let folder: string;
      try {
        folder = await invokeCommand<string>("local_temp_dir");
      } catch (error) {
        showError(error);
        return;
      }
      const name = localFileName(entry.name);
      await start({
        direction: "download",
        items: [{ src: entry.path, dstDir: folder, name, isDir: false }],
        targetDir: folder,
        openAfter: `${folder}/${name}`,
      });
    },
  };
}

// A finished download to open goes to its program; any other refreshes the pane it went to.
export function finishedIn(panes: SftpPanes) {
  return (record: TransferRecord) => {
    if (record.openAfter) {
      openWithDefaultApp(record.openAfter).catch(showError);
      return;
    }
    const pane = record.direction === "upload" ? panes.remote.current : panes.local.current;
    void pane?.refresh();
  };
}
