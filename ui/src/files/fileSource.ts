import { invokeCommand } from "../bridge/invokeCommand";
import type { FileEntry, Place } from "./fileEntry";
import { localJoin, localParent, remoteJoin, remoteParent } from "./filePaths";

export type FileSide = "local" | "remote";

// What a pane or picker works on: the local computer or the server of one SFTP session.
export interface FileSource {
  side: FileSide;
  sessionId: string;
  list: (path: string) => Promise<FileEntry[]>;
  parent: (path: string) => string | null;
  join: (folder: string, name: string) => string;
  mkdir: (path: string) => Promise<void>;
  rename: (from: string, to: string) => Promise<void>;
  // Renames over an existing file at `to`, which the user has agreed to replace.
  replace: (from: string, to: string) => Promise<void>;
  remove: (paths: string[]) => Promise<void>;
  display: (path: string) => string;
}

export const placesLabel = "Dieser PC";

export function placeEntry(place: Place): FileEntry {
  return {
    name: place.label,
    path: place.path,
    isDir: true,
    isLink: false,
    size: 0,
    modified: null,
    permissions: null,
  };
}

// The empty path lists the places; deleting goes to the trash.
export function localFileSource(places: Place[]): FileSource {
  return {
    side: "local",
    sessionId: "local",
    list: async (path) =>
      path === "" ? places.map(placeEntry) : invokeCommand<FileEntry[]>("local_list", { path }),
    parent: localParent,
    join: localJoin,
    mkdir: async (path) => {
      await invokeCommand("local_mkdir", { path });
    },
    rename: async (from, to) => {
      await invokeCommand("local_rename", { from, to });
    },
    // rename(2) replaces a file in one step.
    replace: async (from, to) => {
      await invokeCommand("local_rename", { from, to });
    },
    remove: async (paths) => {
      await invokeCommand("local_delete", { paths });
    },
    display: (path) => (path === "" ? placesLabel : path),
  };
}

// Deleting on the server is permanent and recursive.
export function remoteFileSource(sessionId: string): FileSource {
  return {
    side: "remote",
    sessionId,
    list: (path) => invokeCommand<FileEntry[]>("sftp_list", { sessionId, path }),
    parent: remoteParent,
    join: remoteJoin,
    mkdir: async (path) => {
      await invokeCommand("sftp_mkdir", { sessionId, path });
    },
    rename: async (from, to) => {
      await invokeCommand("sftp_rename", { sessionId, from, to });
    },
    replace: async (from, to) => {
      await invokeCommand("sftp_replace", { sessionId, from, to });
    },
    remove: async (paths) => {
      await invokeCommand("sftp_delete", { sessionId, paths });
    },
    display: (path) => path,
  };
}
