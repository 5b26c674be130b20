import { useEffect, useRef, type RefObject } from "react";
import { errorText } from "../../bridge/errorText";
import { onWebviewDrop } from "../../bridge/fileDrop";
import { invokeCommand } from "../../bridge/invokeCommand";
import type { FileEntry } from "../../files/fileEntry";
import { notify } from "../../stores/toastStore";

// Files dropped from the desktop's file manager onto the view's server pane, into the folder row
// under the pointer or else the pane's folder; the local pane says where such files go.
export function useFileManagerDrop(
  root: RefObject<HTMLElement | null>,
  accepting: boolean,
  remoteFolder: () => string | undefined,
  receive: (entries: FileEntry[], folder: string) => void,
) {
  const current = useRef({ accepting, remoteFolder, receive });
  current.current = { accepting, remoteFolder, receive };

  useEffect(
    () =>
      onWebviewDrop((drop) => {
        const { accepting, remoteFolder, receive } = current.current;
        if (drop.type !== "drop" || !accepting) return;
        const element = document.elementFromPoint(drop.position.x, drop.position.y);
        if (!element || !root.current?.contains(element)) return;
        const pane = element.closest<HTMLElement>("[data-file-pane]");
        if (pane?.dataset.filePane === "local") {
          notify.info("Dateien aus dem Dateimanager bitte auf die Server-Seite (rechts) ziehen.");
          return;
        }
        if (pane?.dataset.filePane !== "remote") return;
        const row = element.closest<HTMLElement>("[data-folder-path]");
        const folder = row?.dataset.folderPath ?? remoteFolder();
        if (!folder) return;
        invokeCommand<FileEntry[]>("local_stat", { paths: drop.paths })
          .then((entries) => receive(entries, folder))
          .catch((error: unknown) => notify.error(errorText(error)));
      }),
    [],
  );
}
