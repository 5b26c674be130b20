import { useEffect, useRef, useState } from "react";
import { errorText } from "../../bridge/errorText";
import { invokeCommand } from "../../bridge/invokeCommand";
import type { FileSource } from "../../files/fileSource";
import { notify } from "../../stores/toastStore";
import { follow, followSession } from "../openSession";
import {
  addTransfer,
  applyProgress,
  conflictingNames,
  isActive,
  preparingStatus,
  transferLabel,
  type ConflictPolicy,
  type TransferDirection,
  type TransferItem,
  type TransferProgress,
  type TransferRecord,
} from "./transferRecords";

export interface ConflictQuestion {
  names: string[];
  answer: (policy: ConflictPolicy | null) => void;
}

export interface TransferStart {
  direction: TransferDirection;
  items: TransferItem[];
  targetDir: string;
  // A file opened in its default program once it is down; asks nothing about conflicts.
  openAfter?: string;
}

export interface SftpTransfers {
  transfers: TransferRecord[];
  expanded: boolean;
  toggleExpanded: () => void;
  clearFinished: () => void;
  cancel: (transferId: string) => void;
  conflict: ConflictQuestion | null;
  start: (transfer: TransferStart) => Promise<void>;
}

// The transfers of one SFTP session: started after the conflict question where names clash, their
// progress events applied once a frame, each finished one handed to `finished`.
export function useSftpTransfers(
  sessionId: string | null,
  destinations: Record<TransferDirection, FileSource | null>,
  finished: (record: TransferRecord) => void,
): SftpTransfers {
  const [transfers, setTransfers] = useState<TransferRecord[]>([]);
  const [expanded, setExpanded] = useState(true);
  const [conflict, setConflict] = useState<ConflictQuestion | null>(null);
  const transfersRef = useRef(transfers);
  const finishedRef = useRef(finished);
  finishedRef.current = finished;

  const show = (list: TransferRecord[]) => {
    transfersRef.current = list;
    setTransfers(list);
  };

  useEffect(() => {
    if (!sessionId) return;
    let pending: TransferProgress[] = [];
    let frame: number | null = null;
    const flush = () => {
      frame = null;
      const events = pending;
      pending = [];
      const { list, finished: done } = applyProgress(transfersRef.current, events);
      if (list !== transfersRef.current) show(list);
      done.forEach((record) => finishedRef.current(record));
    };
    const progress = followSession(sessionId, [
      follow<TransferProgress>("sftp://transfer", (payload) => {
        if (payload.state === "error")
          notify.error(`Übertragung fehlgeschlagen: ${payload.message ?? ""}`);
        pending.push(payload);
        frame ??= requestAnimationFrame(flush);
      }),
    ]);
    return () => {
      progress.stop();
      if (frame !== null) cancelAnimationFrame(frame);
    };
  }, [sessionId]);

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

  // Without a listing of the target every file is simply written.
  const policyFor = async ({ direction, items, targetDir }: TransferStart) => {
    try {
      const listed = (await destinations[direction]?.list(targetDir)) ?? [];
      const names = conflictingNames(
        items,
        listed.map((e) => e.name),
      );
      return names.length > 0 ? await askConflict(names) : "overwrite";
    } catch {
      return "overwrite";
    }
  };

  const start = async (transfer: TransferStart) => {
    const { direction, items, targetDir, openAfter } = transfer;
    if (!sessionId || items.length === 0) return;
    const policy = openAfter === undefined ? await policyFor(transfer) : "overwrite";
    if (policy === null) return;
    const record: TransferRecord = {
      id: crypto.randomUUID(),
      direction,
      label: transferLabel(items),
      targetDir,
      ...preparingStatus,
      ...(openAfter !== undefined ? { openAfter } : {}),
    };
    show(addTransfer(transfersRef.current, record));
    setExpanded(true);
    try {
      await invokeCommand("sftp_transfer", {
        sessionId,
        transferId: record.id,
        direction,
        items,
        conflict: policy,
      });
    } catch (error) {
      const text = errorText(error);
      notify.error(text);
      show(
        transfersRef.current.map((r) =>
          r.id === record.id ? { ...r, state: "error" as const, message: text } : r,
        ),
      );
    }
  };

  return {
    transfers,
    expanded,
    toggleExpanded: () => setExpanded((e) => !e),
    clearFinished: () => show(transfersRef.current.filter(isActive)),
    cancel: (transferId) =>
      void invokeCommand("sftp_transfer_cancel", { transferId }).catch((error: unknown) =>
        notify.error(errorText(error)),
      ),
    conflict,
    start,
  };
}
