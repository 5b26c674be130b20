import type { FileSide } from "./fileSource";

// What one pane hands the other in an in-app drag.
export interface FilesPayload {
  kind: "files";
  side: FileSide;
  sessionId: string;
  items: Array<{ path: string; name: string; isDir: boolean }>;
}

export function isFilesPayload(payload: unknown): payload is FilesPayload {
  return (
    typeof payload === "object" &&
    payload !== null &&
    (payload as { kind?: unknown }).kind === "files"
  );
}
