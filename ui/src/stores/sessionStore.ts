import { create } from "zustand";
import type { Connection, LoginOverride, Protocol } from "../types/records";

export type SessionState = "connecting" | "connected" | "disconnected" | "error";

export const sessionStateLabel: Record<SessionState, string> = {
  connecting: "Verbindet…",
  connected: "Verbunden",
  disconnected: "Getrennt",
  error: "Fehler",
};

export interface SessionRecord {
  id: string;
  connectionId: string;
  protocol: Protocol;
  state: SessionState;
  startedAt: number;
  error?: string;
}

export interface SessionStoreState {
  sessions: Record<string, SessionRecord>;
  order: string[];
  recent: string[];
  // Logins typed for this program run only; never persisted.
  logins: Record<string, LoginOverride>;

  open: (connection: Connection) => SessionRecord;
  setState: (connectionId: string, state: SessionState, error?: string) => void;
  close: (connectionId: string) => void;
  reconnect: (connection: Connection) => SessionRecord;
  touch: (connectionId: string) => void;
  setLogin: (connectionId: string, login: LoginOverride | null) => void;
}

function isLive(record: SessionRecord | undefined): record is SessionRecord {
  return record !== undefined && record.state !== "disconnected" && record.state !== "error";
}

export const useSessionStore = create<SessionStoreState>()((set, get) => ({
  sessions: {},
  order: [],
  recent: [],
  logins: {},

  // A live session is reused; an ended one is replaced by a new record, which remounts its view.
  open: (connection) => {
    const existing = get().sessions[connection.id];
    if (isLive(existing)) {
      get().touch(connection.id);
      return existing;
    }
    const record: SessionRecord = {
      id: crypto.randomUUID(),
      connectionId: connection.id,
      protocol: connection.protocol,
      state: "connecting",
      startedAt: Date.now(),
    };
    set((s) => ({
      sessions: { ...s.sessions, [connection.id]: record },
      order: s.order.includes(connection.id) ? s.order : [...s.order, connection.id],
    }));
    get().touch(connection.id);
    return record;
  },
  setState: (connectionId, state, error) =>
    set((s) => {
      const record = s.sessions[connectionId];
      if (!record) return {};
      return { sessions: { ...s.sessions, [connectionId]: { ...record, state, error } } };
    }),
  close: (connectionId) =>
    set((s) => {
      const { [connectionId]: _closed, ...sessions } = s.sessions;
      return {
        sessions,
        order: s.order.filter((id) => id !== connectionId),
        recent: s.recent.filter((id) => id !== connectionId),
      };
    }),
  // The tab keeps its place.
  reconnect: (connection) => {
    const order = get().order;
    get().close(connection.id);
    const record = get().open(connection);
    if (order.includes(connection.id)) set({ order });
    return record;
  },
  touch: (connectionId) =>
    set((s) => {
      if (!s.sessions[connectionId]) return {};
      return { recent: [connectionId, ...s.recent.filter((id) => id !== connectionId)] };
    }),
  setLogin: (connectionId, login) =>
    set((s) => {
      const { [connectionId]: _dropped, ...logins } = s.logins;
      return { logins: login ? { ...logins, [connectionId]: login } : logins };
    }),
}));
