import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../bridge/errorText";
import { notify } from "../stores/toastStore";
import type { FileEntry } from "./fileEntry";
import type { FileSource } from "./fileSource";

export interface FolderHistory {
  // null until the first listing has come.
  path: string | null;
  entries: FileEntry[];
  loading: boolean;
  // Counts the folders entered; a refresh of the same folder leaves it.
  visit: number;
  // The address field's text, which the user may be editing.
  address: string;
  setAddress: (text: string) => void;
  canGoBack: boolean;
  canGoForward: boolean;
  parent: string | null;
  navigate: (target: string) => Promise<void>;
  goBack: () => Promise<void>;
  goForward: () => Promise<void>;
  goUp: () => void;
  refresh: () => Promise<void>;
}

// The folder a pane shows, its listing and the way back and forward.
export function useFolderHistory(source: FileSource, initialPath: string): FolderHistory {
  const [path, setPath] = useState<string | null>(null);
  const [address, setAddress] = useState("");
  const [back, setBack] = useState<string[]>([]);
  const [forward, setForward] = useState<string[]>([]);
  const [entries, setEntries] = useState<FileEntry[]>([]);
  const [loading, setLoading] = useState(false);
  const [visit, setVisit] = useState(0);
  // Listings that finish after a newer one started are dropped.
  const loadCount = useRef(0);
  const current = useRef<string | null>(null);
  current.current = path;

  const load = useCallback(
    async (target: string, enter: boolean): Promise<boolean> => {
      const ticket = ++loadCount.current;
      setLoading(true);
      try {
        const listed = await source.list(target);
        if (ticket !== loadCount.current) return false;
        setEntries(listed);
        setPath(target);
        setAddress(source.display(target));
        if (enter) setVisit((v) => v + 1);
        return true;
      } catch (error) {
        if (ticket !== loadCount.current) return false;
        notify.error(errorText(error));
        setAddress(current.current === null ? "" : source.display(current.current));
        return false;
      } finally {
        if (ticket === loadCount.current) setLoading(false);
      }
    },
    [source],
  );

  useEffect(() => {
    setBack([]);
    setForward([]);
    void load(initialPath, true);
    // A new source (a new session) starts over; the start folder of the same source is read once.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [source]);

  const navigate = async (target: string) => {
    if (target === path) return;
    const old = path;
    if ((await load(target, true)) && old !== null) {
      setBack((b) => [...b, old]);
      setForward([]);
    }
  };
  const goBack = async () => {
    const target = back.at(-1);
    if (target === undefined || path === null) return;
    const old = path;
    if (await load(target, true)) {
      setBack((b) => b.slice(0, -1));
      setForward((f) => [old, ...f]);
    }
  };
  const goForward = async () => {
    const target = forward[0];
    if (target === undefined || path === null) return;
    const old = path;
    if (await load(target, true)) {
      setForward((f) => f.slice(1));
      setBack((b) => [...b, old]);
    }
  };
  const parent = path === null ? null : source.parent(path);
  const goUp = () => {
    if (parent !== null) void navigate(parent);
  };
  const refresh = useCallback(async () => {
    if (current.current !== null) await load(current.current, false);
  }, [load]);

  return {
    path,
    entries,
    loading,
    visit,
    address,
    setAddress,
    canGoBack: back.length > 0,
    canGoForward: forward.length > 0,
    parent,
    navigate,
    goBack,
    goForward,
    goUp,
    refresh,
  };
}
