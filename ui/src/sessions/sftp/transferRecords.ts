export type TransferDirection = "upload" | "download";
export type TransferState = "preparing" | "running" | "done" | "cancelled" | "error";
export type ConflictPolicy = "overwrite" | "skip" | "rename";

export interface TransferItem {
  src: string;
  dstDir: string;
  name: string;
  isDir: boolean;
}

// Where a transfer stands, as its events report it.
export interface TransferStatus {
  state: TransferState;
  file: string | null;
  bytes: number;
  total: number;
  filesDone: number;
  filesTotal: number;
  message: string | null;
}

// How a transfer stands before its first event.
export const preparingStatus: TransferStatus = {
  state: "preparing",
  file: null,
  bytes: 0,
  total: 0,
  filesDone: 0,
  filesTotal: 0,
  message: null,
};

// The payload of "sftp://transfer".
export interface TransferProgress extends TransferStatus {
  transferId: string;
  sessionId: string;
}

export interface TransferRecord extends TransferStatus {
  id: string;
  direction: TransferDirection;
  label: string;
  targetDir: string;
  openAfter?: string;
}

const keptFinished = 20;

export function isActive(record: TransferRecord): boolean {
  return record.state === "running" || record.state === "preparing";
}

// The new record first, then the running ones, then the 20 newest finished ones.
export function addTransfer(list: TransferRecord[], record: TransferRecord): TransferRecord[] {
  const active = list.filter(isActive);
  const finished = list.filter((r) => !isActive(r)).slice(0, keptFinished);
  return [record, ...active, ...finished];
}

// Applies events in order; a record that reaches "done" from another state is reported once.
export function applyProgress(
  list: TransferRecord[],
  events: TransferProgress[],
): { list: TransferRecord[]; finished: TransferRecord[] } {
  const finished: TransferRecord[] = [];
  let next = list;
  for (const event of events) {
    const index = next.findIndex((r) => r.id === event.transferId);
    if (index < 0) continue;
    const old = next[index]!;
    const record: TransferRecord = {
      ...old,
      state: event.state,
      file: event.file ?? old.file,
      bytes: event.bytes,
      total: event.total,
      filesDone: event.filesDone,
      filesTotal: event.filesTotal,
      message: event.message,
    };
    if (record.state === "done" && old.state !== "done") finished.push(record);
    next = next === list ? [...list] : next;
    next[index] = record;
  }
  return { list: next, finished };
}

// Names of the items that exist in the target folder, compared without case.
export function conflictingNames(items: TransferItem[], existing: string[]): string[] {
  const present = new Set(existing.map((name) => name.toLowerCase()));
  return items.filter((item) => present.has(item.name.toLowerCase())).map((item) => item.name);
}

// A remote name as a local file name: the characters other systems refuse become "_".
export function localFileName(remoteName: string): string {
  return remoteName.replace(/[<>:"\\|?*]/g, "_");
}

export function transferLabel(items: TransferItem[]): string {
  return items.length === 1 ? items[0]!.name : `${items.length} Elemente`;
}
