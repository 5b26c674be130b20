import { describe, expect, it } from "vitest";
import { connection, credential, folder, tenant } from "../testing/testInventory";
import type { SessionRecord } from "../stores/sessionStore";
import { credentialsSectionList } from "./credentialsSectionList";
import { buildNavigatorRows, type NavigatorInput } from "./navigatorRows";

const lists = {
  tenants: [
    tenant("b", { name: "Beta", sort: 1 }),
    tenant("a", { name: "Alpha" }),
    tenant("e", { name: "Leer", sort: 2 }),
  ],
  folders: [
    folder("f10", "a", null, { name: "Server 10" }),
    folder("f2", "a", null, { name: "Server 2" }),
    folder("deep", "a", "f2", { name: "Tief" }),
  ],
  connections: [
    connection("c1", "a", null, { name: "zeta", favorite: true }),
    connection("c2", "a", "f2", { name: "Server 10", notes: "Kundenportal im Keller" }),
    connection("c3", "a", "deep", { name: "Server 2", host: "10.1.1.1", favorite: true }),
    connection("c4", "b", null, { name: "Ältere Box" }),
  ],
  credentials: [
    credential("k2", { tenantId: "a", name: "Key 10", username: "" }),
    credential("k1", { tenantId: "a", name: "Key 2" }),
    credential("g", { name: "Global Admin" }),
    credential("own", { ownerConnectionId: "c1", name: "Privat" }),
  ],
};

const session = (connectionId: string): SessionRecord => ({
  id: `s-${connectionId}`,
  connectionId,
  protocol: "ssh",
  state: "connected",
  startedAt: 0,
});

function rows(input: Partial<NavigatorInput> = {}) {
  return buildNavigatorRows({
    ...lists,
    loaded: true,
    expanded: {},
    filter: "",
    sessions: {},
    order: [],
    ...input,
  });
}
const keys = (input?: Partial<NavigatorInput>) =>
  rows(input).map((r) => `${"  ".repeat(r.depth)}${r.key}`);

describe("buildNavigatorRows", () => {
  it("lists nothing before the first load", () => {
    expect(rows({ loaded: false })).toEqual([]);
  });

  it("shows projects open and folders closed, credentials group first, folders before connections", () => {
    expect(keys()).toEqual([
      "favorites:c3",
      "favorites:c1",
      "tree:a",
      "  tree:creds:a",
      "  tree:f2",
      "  tree:f10",
      "  tree:c1",
      "tree:b",
      "  tree:c4",
      "tree:e",
    ]);
    const byKey = new Map(rows().map((r) => [r.key, r]));
    expect(byKey.get("tree:creds:a")).toMatchObject({
      label: "Credentials",
      sub: "2",
      expandable: true,
      expanded: false,
    });
    expect(byKey.get("tree:f2")).toMatchObject({ expandable: true, expanded: false });
    expect(byKey.get("tree:f10")).toMatchObject({ expandable: false });
    expect(byKey.get("tree:e")).toMatchObject({ expandable: false, expanded: true });
    expect(byKey.get("favorites:c3")).toMatchObject({ sub: "Alpha / Server 2 / Tief", depth: 0 });
  });

  it("opens nested folders and credentials groups from the expansion map", () => {
    const expanded = { f2: true, deep: true, "creds:a": true, b: false };
    expect(keys({ expanded }).filter((k) => k.includes("tree:"))).toEqual([
      "tree:a",
      "  tree:creds:a",
      "    tree:cred:k1",
      "    tree:cred:k2",
      "  tree:f2",
      "    tree:deep",
      "      tree:c3",
      "    tree:c2",
      "  tree:f10",
      "  tree:c1",
      "tree:b",
      "tree:e",
    ]);
    const cred = rows({ expanded }).find((r) => r.key === "tree:cred:k1");
    expect(cred).toMatchObject({
      ref: { kind: "tenant", id: "a" },
      sub: "admin",
      cred: { type: "item", id: "k1" },
    });
    expect(rows({ expanded }).find((r) => r.key === "tree:cred:k2")?.sub).toBeUndefined();
  });

  it("lists the active sessions in the order they were opened, only for existing connections", () => {
    const sessions = { c4: session("c4"), c1: session("c1"), gone: session("gone") };
    expect(keys({ sessions, order: ["c4", "gone", "c1"] }).slice(0, 2)).toEqual([
      "active:c4",
      "active:c1",
    ]);
  });

  it("filters name, host and notes into search results only, sorted numerically", () => {
    expect(keys({ filter: "  SERVER " })).toEqual(["search:c3", "search:c2"]);
    expect(rows({ filter: "keller" })).toEqual([
      expect.objectContaining({
        key: "search:c2",
        section: "search",
        sub: "Alpha / Server 2",
        depth: 0,
      }),
    ]);
    expect(keys({ filter: "10.1.1" })).toEqual(["search:c3"]);
    // A folder's name is not part of a connection's searched text.
    expect(keys({ filter: "tief" })).toEqual([]);
  });
});

describe("credentialsSectionList", () => {
  it("lists only global shared credentials without a filter", () => {
    expect(credentialsSectionList(lists.credentials, lists.tenants, "").map((c) => c.id)).toEqual([
      "g",
    ]);
  });

  it("filters every shared credential by name, user and project, global ones first", () => {
    const ids = (filter: string) =>
      credentialsSectionList(lists.credentials, lists.tenants, filter).map((c) => c.id);
    expect(ids("global")).toEqual(["g"]);
    expect(ids("alpha")).toEqual(["k1", "k2"]);
    expect(ids("admin")).toEqual(["g", "k1"]);
    expect(ids("privat")).toEqual([]);
  });
});
