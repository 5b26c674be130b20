import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BackendApi } from "../bridge/backendApi";
import { useSessionStore } from "../stores/sessionStore";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import type { ConfirmRecord } from "../types/dialogs";
import type { Connection, Credential } from "../types/records";
import { useVaultStore } from "../stores/vaultStore";
import { AppCommands } from "./appCommands";
import {
  connection,
  credential,
  folder,
  resetStores,
  tenant,
  toastTexts,
} from "../testing/testInventory";

const ui = () => useUiStore.getState();
const sessions = () => useSessionStore.getState();
const tree = () => useTreeStore.getState();
const conn = (id: string) => tree().connections.find((c) => c.id === id) as Connection;

// Project "t" with folder "f" > "sub"; "p" has a complete credential, "k" none at all.
function inventory() {
  resetStores({
    tenants: [tenant("t", { name: "Nordwerk" }), tenant("u", { name: "Lindenhof" })],
    folders: [
      folder("f", "t", null, { name: "Server" }),
      folder("sub", "t", "f", { name: "Linux" }),
    ],
    connections: [
      connection("p", "t", "f", { credentialId: "shared" }),
      connection("q", "t", "sub", { credentialId: "shared" }),
      connection("r", "t", null, { credentialId: "shared" }),
      connection("k", "u", null),
      connection("v", "u", null, { protocol: "vnc" }),
    ],
    credentials: [credential("shared", { name: "Admin" })],
  });
}

beforeEach(inventory);
afterEach(() => vi.restoreAllMocks());

describe("connect", () => {
  it("asks for a login when no usable credential is inherited, and only then", () => {
    AppCommands.connect("k");
    expect(ui().dialog).toEqual({ type: "login", connectionId: "k" });
    expect(sessions().sessions.k).toBeUndefined();
    ui().closeDialog();
    sessions().setLogin("k", { username: "root", password: "pw" });
    AppCommands.connect("k");
    expect(ui().dialog).toBeNull();
    expect(sessions().sessions.k?.state).toBe("connecting");
  });

  it("opens VNC without a credential at once and selects it", () => {
    AppCommands.connect("v");
    expect(sessions().order).toEqual(["v"]);
    expect(ui().selected).toEqual({ kind: "connection", id: "v" });
  });

  it("replaces a failed session by a new record in the same tab position", () => {
    for (const id of ["p", "q", "r"]) AppCommands.connect(id);
    const failed = sessions().sessions.q;
    sessions().setState("q", "error", "kaputt");
    AppCommands.connect("q");
    expect(sessions().sessions.q.id).not.toBe(failed.id);
    expect(sessions().sessions.q.state).toBe("connecting");
    expect(sessions().order).toEqual(["p", "q", "r"]);
  });

  it("only selects a session that is still connecting or connected", () => {
    AppCommands.connect("p");
    const first = sessions().sessions.p;
    AppCommands.connect("p");
    sessions().setState("p", "connected");
    AppCommands.connect("r");
    AppCommands.connect("p");
    expect(sessions().sessions.p.id).toBe(first.id);
    expect(sessions().recent[0]).toBe("p");
  });

  it("opens an external web connection in the browser without a tab", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    useTreeStore.setState((s) => ({
      connections: [
        ...s.connections,
        connection("w", "t", null, {
          protocol: "web",
          host: "10.0.0.9:8080",
          port: null,
          settings: { openIn: "external" },
        }),
      ],
    }));
    AppCommands.connect("w");
    await vi.waitFor(() =>
      expect(open).toHaveBeenCalledWith("http://10.0.0.9:8080/", "_blank", "noopener,noreferrer"),
    );
    expect(sessions().order).toEqual([]);
  });
});

describe("tabs", () => {
  beforeEach(() => {
    for (const id of ["p", "q", "r"]) AppCommands.connect(id);
  });

  it.each([
    ["the selected middle tab selects the tab moving into its place", "q", "q", "r"],
    ["the selected last tab selects the new last tab", "r", "r", "q"],
    ["a tab that is not selected leaves the selection alone", "p", "q", "p"],
  ])("closing %s", (_, selected, closed, after) => {
    AppCommands.activate({ kind: "connection", id: selected });
    AppCommands.closeTab(closed);
    expect(sessions().order).not.toContain(closed);
    expect(ui().selected).toEqual({ kind: "connection", id: after });
  });

  it("leaves the closed connection selected after the last tab", () => {
    for (const id of ["p", "q"]) AppCommands.closeTab(id);
    AppCommands.activate({ kind: "connection", id: "r" });
    AppCommands.closeTab("r");
    expect(ui().selected).toEqual({ kind: "connection", id: "r" });
  });

  it.each([
    ["+1 from a project goes to the first tab", { kind: "tenant", id: "t" }, 1, "p"],
    ["-1 from a project goes to the last tab", { kind: "tenant", id: "t" }, -1, "r"],
    ["+1 wraps from the last tab", { kind: "connection", id: "r" }, 1, "p"],
    ["-1 wraps from the first tab", { kind: "connection", id: "p" }, -1, "r"],
  ] as const)("switchSession %s", (_, selected, step, expected) => {
    ui().select(selected);
    AppCommands.switchSession(step);
    expect(ui().selected).toEqual({ kind: "connection", id: expected });
  });
});

describe("remove", () => {
  const confirm = () => ui().dialog as ConfirmRecord;

  it("asks first, closes the folder subtree's sessions, deletes and confirms", async () => {
    for (const id of ["p", "q", "r"]) AppCommands.connect(id);
    ui().select({ kind: "folder", id: "f" });
    const deleteFolder = vi.spyOn(BackendApi, "folderDelete").mockResolvedValue(null);
    vi.spyOn(BackendApi, "treeLoad").mockResolvedValue({ ...tree() });
    AppCommands.remove();
    expect(confirm()).toMatchObject({
      title: "Wirklich löschen?",
      message: "Der Ordner „Server“ wird mit allen Unterordnern und Verbindungen gelöscht.",
      confirmLabel: "Löschen",
      danger: true,
    });
    expect(deleteFolder).not.toHaveBeenCalled();
    await confirm().onConfirm();
    expect(deleteFolder).toHaveBeenCalledWith("f");
    expect(sessions().order).toEqual(["r"]);
    expect(ui().selected).toBeNull();
    expect(toastTexts()).toEqual(["success: „Server“ gelöscht"]);
  });

  it.each([
    [
      { kind: "tenant", id: "t" },
      "Das Projekt „Nordwerk“ wird mit allen Ordnern, Verbindungen und Credentials gelöscht.",
    ],
    [{ kind: "connection", id: "p" }, "Die Verbindung „p“ wird gelöscht."],
  ] as const)("words the question for %o", (ref, message) => {
    AppCommands.remove(ref);
    expect(confirm().message).toBe(message);
  });

  it("deleting a project closes the sessions of all its connections and no others", async () => {
    for (const id of ["p", "r", "k"]) sessions().open(conn(id));
    vi.spyOn(BackendApi, "tenantDelete").mockResolvedValue(null);
    vi.spyOn(BackendApi, "treeLoad").mockResolvedValue({ ...tree() });
    AppCommands.remove({ kind: "tenant", id: "t" });
    await confirm().onConfirm();
    expect(Object.keys(sessions().sessions)).toEqual(["k"]);
    expect(sessions().order).toEqual(["k"]);
  });

  it.each([
    [0, "„Admin“ wird gelöscht."],
    [1, "„Admin“ wird gelöscht. 1 Verbindung nutzen sie und fragen dann beim Verbinden nach."],
    [3, "„Admin“ wird gelöscht. 3 Verbindungen nutzen sie und fragen dann beim Verbinden nach."],
  ])("counts %i connections using a credential before deleting it", (users, message) => {
    useTreeStore.setState((s) => ({
      connections: s.connections.map((c, i) => ({
        ...c,
        credentialId: i < users ? "shared" : null,
      })),
    }));
    AppCommands.removeCredential("shared");
    expect(confirm()).toMatchObject({ title: "Credentials löschen?", message, danger: true });
  });
});

describe("duplicate", () => {
  const owned = credential("own", { ownerConnectionId: "p", name: "p" });

  function withOwnedCredentials() {
    useTreeStore.setState((s) => ({
      credentials: [...s.credentials, owned],
      connections: s.connections.map((c) =>
        c.id === "p"
          ? {
              ...c,
              credentialId: "own",
              favorite: true,
              settings: { basicAuthCredentialId: "own" },
            }
          : c,
      ),
    }));
  }

  it("gives the copy its own copy of a connection-owned credential", async () => {
    withOwnedCredentials();
    const saved: Connection[] = [];
    vi.spyOn(BackendApi, "connectionSave").mockImplementation(async (c) => {
      saved.push(structuredClone(c));
      return { ...c, id: "copy" };
    });
    const copy: Credential = { ...owned, id: "own2", ownerConnectionId: "copy" };
    const copyPrivate = vi.spyOn(BackendApi, "credentialCopyPrivate").mockResolvedValue(copy);
    await AppCommands.duplicate("p");
    // The first save never names the original's private credential.
    expect(saved[0]).toMatchObject({
      id: "",
      name: "p (Kopie)",
      favorite: false,
      credentialId: null,
      settings: {},
    });
    expect(copyPrivate).toHaveBeenCalledTimes(1);
    expect(copyPrivate).toHaveBeenCalledWith("own", "copy");
    expect(saved[1]).toMatchObject({
      id: "copy",
      credentialId: "own2",
      settings: { basicAuthCredentialId: "own2" },
    });
    expect(tree().credentials.map((c) => c.id)).toEqual(["shared", "own", "own2"]);
    expect(conn("copy").credentialId).toBe("own2");
    expect(ui().selected).toEqual({ kind: "connection", id: "copy" });
  });

  it("keeps a shared credential and saves once", async () => {
    const save = vi
      .spyOn(BackendApi, "connectionSave")
      .mockImplementation(async (c) => ({ ...c, id: "copy" }));
    await AppCommands.duplicate("r");
    expect(save).toHaveBeenCalledTimes(1);
    expect(conn("copy")).toMatchObject({ credentialId: "shared", name: "r (Kopie)" });
  });

  it("leaves the copy without a credential when copying it fails", async () => {
    withOwnedCredentials();
    const save = vi
      .spyOn(BackendApi, "connectionSave")
      .mockImplementation(async (c) => ({ ...c, id: "copy" }));
    vi.spyOn(BackendApi, "credentialCopyPrivate").mockRejectedValue("Der Tresor ist gesperrt.");
    await AppCommands.duplicate("p");
    expect(save).toHaveBeenCalledTimes(1);
    expect(conn("copy").credentialId).toBeNull();
    expect(conn("p").credentialId).toBe("own");
    expect(toastTexts()).toEqual(["error: Der Tresor ist gesperrt."]);
  });
});

describe("new items", () => {
  it.each([
    ["a folder: that folder", { kind: "folder", id: "sub" }, { tenantId: "t", folderId: "sub" }],
    [
      "a connection: its folder",
      { kind: "connection", id: "q" },
      { tenantId: "t", folderId: "sub" },
    ],
    ["a project: its top level", { kind: "tenant", id: "u" }, { tenantId: "u", folderId: null }],
    ["no node: the first project's top level", null, { tenantId: "t", folderId: null }],
  ] as const)("newConnection with a protocol places it in %s", (_, ref, place) => {
    AppCommands.newConnection(ref, "rdp");
    expect(ui().dialog).toEqual({
      type: "connection",
      id: null,
      draft: { ...place, protocol: "rdp", port: 3389 },
    });
  });

  it("takes the selection when no node is given, and keeps a missing ref as null", () => {
    ui().select({ kind: "folder", id: "f" });
    AppCommands.newFolder();
    expect(ui().dialog).toEqual({ type: "folder", id: null, tenantId: "t", parentId: "f" });
    AppCommands.newConnection();
    expect(ui().dialog).toEqual({ type: "newConnection", ref: null });
  });

  it("asks for a project first when there is none", () => {
    resetStores({});
    AppCommands.newConnection(undefined, "ssh");
    expect(ui().dialog).toEqual({ type: "tenant", id: null });
    expect(toastTexts()).toEqual(["info: Bitte zuerst ein Projekt anlegen."]);
    AppCommands.newFolder();
    expect(ui().dialog).toEqual({ type: "tenant", id: null });
  });

  it("makes a new credential global or for the node's project", () => {
    AppCommands.newCredential({ kind: "connection", id: "k" });
    expect(ui().dialog).toEqual({ type: "credential", id: null, tenantId: "u" });
    AppCommands.newCredential(null);
    expect(ui().dialog).toEqual({ type: "credential", id: null, tenantId: null });
  });
});

describe("lockVault", () => {
  it("closes every session before the vault is locked", async () => {
    for (const id of ["p", "k"]) sessions().open(conn(id));
    const lock = vi.spyOn(BackendApi, "vaultLock").mockImplementation(async () => {
      expect(sessions().order).toEqual([]);
      return null;
    });
    vi.spyOn(BackendApi, "vaultStatus").mockResolvedValue({
      initialized: true,
      unlocked: false,
      remembered: true,
    });
    await AppCommands.lockVault();
    expect(lock).toHaveBeenCalled();
    expect(useVaultStore.getState()).toMatchObject({
      unlocked: false,
      manuallyLocked: true,
      checked: true,
    });
    await AppCommands.lockVault(false);
    expect(useVaultStore.getState().manuallyLocked).toBe(false);
  });
});
