import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Connection } from "../types/records";
import { connectionDefaults } from "../lib/connectionDefaults";
import type { ConnectionEditorState, SaveProgress } from "./connectionSave";
import type { PrivateLoginState } from "./privateLogin";

// Runs against the browser preview, a fresh demo inventory per test.
async function fresh() {
  vi.resetModules();
  const { useTreeStore } = await import("../stores/treeStore");
  const { BackendApi } = await import("../bridge/backendApi");
  const { applyProgress, saveConnectionEditor } = await import("./connectionSave");
  const { privateLoginFromCredential } = await import("./privateLogin");
  await useTreeStore.getState().load();
  return {
    store: useTreeStore,
    api: BackendApi,
    applyProgress,
    saveConnectionEditor,
    privateLoginFromCredential,
  };
}

let ctx: Awaited<ReturnType<typeof fresh>>;
beforeEach(async () => {
  ctx = await fresh();
});
const tree = () => ctx.store.getState();
const owned = (connectionId: string) =>
  tree().credentials.filter((c) => c.ownerConnectionId === connectionId);

const emptyLogin: PrivateLoginState = {
  username: "",
  password: "",
  touched: false,
  privateId: null,
  hasSecret: false,
};

function editorFor(connection: Connection, patch: Partial<ConnectionEditorState> = {}) {
  const { credentials } = tree();
  const main = ctx.privateLoginFromCredential(connection.credentialId, credentials);
  const basic = ctx.privateLoginFromCredential(
    connection.settings.basicAuthCredentialId,
    credentials,
  );
  return {
    connection,
    mode: main.privateId ? "direct" : "credentials",
    main,
    basic,
    ownedIds: [main.privateId, basic.privateId].filter((id) => id !== null),
    ...patch,
  } satisfies ConnectionEditorState;
}

function newConnection(patch: Partial<Connection> = {}): Connection {
  return { ...connectionDefaults, tenantId: tree().tenants[0].id, ...patch };
}

async function saveWithRetry(state: ConnectionEditorState) {
  let current = state;
  const remember = (step: SaveProgress) => {
    current = ctx.applyProgress(current, step);
  };
  await expect(ctx.saveConnectionEditor(current, remember)).rejects.toBe(
    "Die Datenbank ist gesperrt.",
  );
  return ctx.saveConnectionEditor(current, remember);
}

describe("saveConnectionEditor", () => {
  it("names a connection without a name after its trimmed host", async () => {
    const saved = await ctx.saveConnectionEditor(
      editorFor(newConnection({ host: "  10.0.0.5 " })),
      () => {},
    );
    expect([saved.name, saved.host]).toEqual(["10.0.0.5", "10.0.0.5"]);
  });

  it("stores a typed login as a credential of the connection alone", async () => {
    const login = { ...emptyLogin, username: " root ", password: "geheim", touched: true };
    const saveCredential = vi.spyOn(ctx.api, "credentialSave");
    const saved = await ctx.saveConnectionEditor(
      editorFor(newConnection({ name: "Web01", host: "10.0.0.9" }), {
        mode: "direct",
        main: login,
      }),
      () => {},
    );
    expect(saveCredential).toHaveBeenCalledWith(
      expect.objectContaining({ ownerConnectionId: saved.id, name: "Web01", username: "root" }),
      "geheim",
      null,
    );
    expect(owned(saved.id).map((c) => c.id)).toEqual([saved.credentialId]);
  });

  it("stores nothing for an empty direct login", async () => {
    const saved = await ctx.saveConnectionEditor(
      editorFor(newConnection({ host: "10.0.0.9" }), { mode: "direct" }),
      () => {},
    );
    expect(saved.credentialId).toBeNull();
    expect(owned(saved.id)).toEqual([]);
  });

  it("keeps the stored password when the field was only focused or left alone", async () => {
    const first = await ctx.saveConnectionEditor(
      editorFor(newConnection({ host: "10.0.0.9" }), {
        mode: "direct",
        main: { ...emptyLogin, username: "root", password: "geheim", touched: true },
      }),
      () => {},
    );
    const saveCredential = vi.spyOn(ctx.api, "credentialSave");
    const state = editorFor(first);
    expect(state.main.hasSecret).toBe(true);
    for (const touched of [false, true]) {
      await ctx.saveConnectionEditor({ ...state, main: { ...state.main, touched } }, () => {});
    }
    expect(saveCredential.mock.calls.map((call) => call[1])).toEqual([null, null]);
  });

  it("deletes the connection's own login after a switch to shared credentials", async () => {
    const first = await ctx.saveConnectionEditor(
      editorFor(newConnection({ host: "10.0.0.9" }), {
        mode: "direct",
        main: { ...emptyLogin, username: "root", password: "geheim", touched: true },
      }),
      () => {},
    );
    const shared = tree().credentials.find((c) => !c.ownerConnectionId)!;
    const state = editorFor(first);
    const saved = await ctx.saveConnectionEditor(
      {
        ...state,
        mode: "credentials",
        connection: { ...state.connection, credentialId: shared.id },
      },
      () => {},
    );
    expect(saved.credentialId).toBe(shared.id);
    expect(owned(saved.id)).toEqual([]);
  });

  it("creates and later removes the htpasswd login of a web connection", async () => {
    const web = newConnection({
      protocol: "web",
      host: "https://10.0.0.1",
      port: null,
      name: "Drucker",
      settings: { basicAuth: "direct" },
    });
    const basic = { ...emptyLogin, username: "admin", password: "x", touched: true };
    const first = await ctx.saveConnectionEditor(editorFor(web, { basic }), () => {});
    const [htpasswd] = owned(first.id);
    expect(htpasswd.name).toBe("Drucker (htpasswd)");
    expect(first.settings.basicAuthCredentialId).toBe(htpasswd.id);

    const state = editorFor(first);
    // The editor empties the reference when basicAuth leaves "direct".
    const settings = { ...first.settings, basicAuth: "same", basicAuthCredentialId: "" };
    const saved = await ctx.saveConnectionEditor(
      { ...state, connection: { ...state.connection, settings } },
      () => {},
    );
    expect(saved.settings.basicAuthCredentialId).toBe("");
    expect(owned(saved.id)).toEqual([]);
  });

  it.each([
    ["the private login", "credentialSave"],
    ["the second connection save", "connectionSave"],
  ] as const)(
    "updates the same records when saved again after %s failed",
    async (_label, failing) => {
      const before = tree().connections.length;
      const original = ctx.api[failing];
      let calls = 0;
      vi.spyOn(ctx.api, failing).mockImplementation(((...args: never[]) => {
        // The connection itself is saved first; fail the step after it once.
        calls += 1;
        if (
          (failing === "credentialSave" && calls === 1) ||
          (failing === "connectionSave" && calls === 2)
        )
          return Promise.reject("Die Datenbank ist gesperrt.");
        return (original as (...a: never[]) => unknown)(...args);
      }) as never);
      const saved = await saveWithRetry(
        editorFor(newConnection({ host: "10.0.0.7" }), {
          mode: "direct",
          main: { ...emptyLogin, username: "root", password: "geheim", touched: true },
        }),
      );
      expect(tree().connections.length).toBe(before + 1);
      expect(owned(saved.id).map((c) => c.id)).toEqual([saved.credentialId]);
      expect(
        tree().credentials.filter(
          (c) =>
            c.ownerConnectionId && !tree().connections.some((k) => k.id === c.ownerConnectionId),
        ),
      ).toEqual([]);
    },
  );
});
