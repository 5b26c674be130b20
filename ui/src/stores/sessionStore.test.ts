import { beforeEach, describe, expect, it } from "vitest";
import type { Connection } from "../types/records";
import { useSessionStore } from "./sessionStore";

const initial = useSessionStore.getState();
const conn = (id: string, protocol: Connection["protocol"] = "ssh"): Connection => ({
  id,
  tenantId: "t",
  folderId: null,
  name: id,
  protocol,
  host: "10.0.0.1",
  port: null,
  credentialId: null,
  settings: {},
  notes: "",
  favorite: false,
  sort: 0,
});
const store = () => useSessionStore.getState();

beforeEach(() => useSessionStore.setState(initial, true));

describe("SessionStore", () => {
  it("opens one record per connection, connecting, at the end of the tabs", () => {
    const a = store().open(conn("a", "rdp"));
    store().open(conn("b"));
    expect(a).toMatchObject({ connectionId: "a", protocol: "rdp", state: "connecting" });
    expect(a.error).toBeUndefined();
    expect(store().order).toEqual(["a", "b"]);
    expect(store().recent).toEqual(["b", "a"]);
  });

  it.each(["connecting", "connected"] as const)("reuses a %s session", (state) => {
    const first = store().open(conn("a"));
    store().open(conn("b"));
    store().setState("a", state);
    const again = store().open(conn("a"));
    expect(again.id).toBe(first.id);
    expect(store().recent).toEqual(["a", "b"]);
  });

  it.each(["error", "disconnected"] as const)(
    "replaces an ended (%s) session with a new record in the same tab",
    (state) => {
      const first = store().open(conn("a"));
      store().open(conn("b"));
      store().setState("a", state, "Verbindung abgelehnt");
      const again = store().open(conn("a"));
      expect(again.id).not.toBe(first.id);
      expect(again.state).toBe("connecting");
      expect(again.error).toBeUndefined();
      expect(store().sessions.a).toBe(again);
      expect(store().order).toEqual(["a", "b"]);
    },
  );

  it("sets state and error, clears an old error, and ignores unknown connections", () => {
    store().open(conn("a"));
    store().setState("a", "error", "Zeitüberschreitung");
    expect(store().sessions.a).toMatchObject({ state: "error", error: "Zeitüberschreitung" });
    store().setState("a", "connected");
    expect(store().sessions.a.error).toBeUndefined();
    store().setState("zzz", "connected");
    store().touch("zzz");
    expect(Object.keys(store().sessions)).toEqual(["a"]);
    expect(store().recent).toEqual(["a"]);
  });

  it("closes a session out of sessions, tabs and recent use", () => {
    store().open(conn("a"));
    store().open(conn("b"));
    store().close("a");
    expect(Object.keys(store().sessions)).toEqual(["b"]);
    expect(store().order).toEqual(["b"]);
    expect(store().recent).toEqual(["b"]);
  });

  it("reconnects the second of three tabs in its place with a new record", () => {
    for (const id of ["a", "b", "c"]) store().open(conn(id));
    const before = store().sessions.b.id;
    const record = store().reconnect(conn("b"));
    expect(record.id).not.toBe(before);
    expect(store().order).toEqual(["a", "b", "c"]);
    expect(store().recent[0]).toBe("b");
  });

  it("reconnecting a connection without a tab opens one at the end", () => {
    store().open(conn("a"));
    store().reconnect(conn("z"));
    expect(store().order).toEqual(["a", "z"]);
  });

  it("keeps typed logins until removed", () => {
    store().setLogin("a", { username: "root", password: "pw" });
    store().setLogin("b", { username: "admin" });
    store().close("a");
    expect(store().logins.a).toEqual({ username: "root", password: "pw" });
    store().setLogin("a", null);
    expect(store().logins).toEqual({ b: { username: "admin" } });
  });
});
