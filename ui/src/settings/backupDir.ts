export const backupDirStorageKey = "vantorel.backupDir";

// The chosen backup folder; "" means the back end's default folder. Storage errors read as "".
export function readBackupDir(): string {
  try {
    return localStorage.getItem(backupDirStorageKey) ?? "";
  } catch {
    return "";
  }
}

export function writeBackupDir(dir: string): void {
  try {
    localStorage.setItem(backupDirStorageKey, dir);
  } catch {
    // Without storage the folder holds until the dialog closes; nothing to report.
  }
}
