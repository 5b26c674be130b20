import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { BackendApi } from "../bridge/backendApi";
import { resetStores } from "../testing/testInventory";
import { testTree } from "../testing/testTree";
import { useSessionStore } from "../stores/sessionStore";
import { useToastStore } from "../stores/toastStore";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import { LoginDialog } from "./LoginDialog";

// Lindenhof's default credential has a user name but no password; "k-key" inherits the key
// credential of the folder "Linux".
function fixture() {
  const tree = testTree();
  tree.tenants[1].credentialId = "c-linden";
  tree.credentials = tree.credentials.map((c) =>
    c.id === "c-linden" ? { ...c, hasSecret: false } : c,
  );
  tree.connections.push({
    ...tree.connections[1],
    id: "k-key",
    name: "build",
    folderId: "f-linux",
  });
  resetStores(tree);
  useUiStore.setState({ dialog: { type: "login", connectionId: "k-nobody" } });
}

beforeEach(() => {
  vi.restoreAllMocks();
  fixture();
});

function openLogin(connectionId: string, message?: string) {
  render(<LoginDialog record={{ type: "login", connectionId, message }} />);
  return userEvent.setup({ delay: null });
}

const connect = (user: ReturnType<typeof userEvent.setup>) =>
  user.click(screen.getByRole("button", { name: "Verbinden" }));
const session = (id: string) => useSessionStore.getState().sessions[id];

describe("LoginDialog", () => {
  it("fills in the inherited user name, focuses the password and does not offer to save", () => {
    openLogin("k-nobody");
    expect(screen.getByRole("dialog", { name: "Anmelden an nobody" })).toHaveAccessibleDescription(
      "10.1.0.1:22",
    );
    expect(screen.getByLabelText("Benutzername")).toHaveValue("chef");
    expect(screen.getByLabelText("Passwort")).toHaveFocus();
    expect(
      screen.getByRole("switch", { name: "Im Tresor für diese Verbindung speichern" }),
    ).not.toBeChecked();
  });

  it("shows the given message instead of host and port", () => {
    openLogin("k-nobody", "Die Anmeldung wurde abgelehnt.");
    expect(screen.getByRole("dialog")).toHaveAccessibleDescription(
      "Die Anmeldung wurde abgelehnt.",
    );
  });

  it("keeps an unsaved login for this run and opens the session", async () => {
    const user = openLogin("k-nobody");
    await user.type(screen.getByLabelText("Passwort"), "brot");
    await connect(user);
    await waitFor(() => expect(session("k-nobody")?.state).toBe("connecting"));
    expect(useSessionStore.getState().logins["k-nobody"]).toEqual({
      username: "chef",
      password: "brot",
    });
    expect(useUiStore.getState()).toMatchObject({
      dialog: null,
      selected: { kind: "connection", id: "k-nobody" },
    });
  });

  it("saves the login as the connection's own credential, leaving the project's alone", async () => {
    const credentialSave = vi.spyOn(BackendApi, "credentialSave");
    useSessionStore.getState().setLogin("k-nobody", { username: "alt", password: "x" });
    const user = openLogin("k-nobody");
    await user.click(
      screen.getByRole("switch", { name: "Im Tresor für diese Verbindung speichern" }),
    );
    await user.type(screen.getByLabelText("Passwort"), "brot");
    await connect(user);
    await waitFor(() => expect(session("k-nobody")).toBeDefined());
    expect(credentialSave).toHaveBeenCalledWith(
      expect.objectContaining({
        id: "",
        tenantId: null,
        ownerConnectionId: "k-nobody",
        username: "alt",
      }),
      "brot",
      null,
    );
    const { connections, credentials } = useTreeStore.getState();
    const own = credentials.find((c) => c.ownerConnectionId === "k-nobody")!;
    expect(connections.find((c) => c.id === "k-nobody")?.credentialId).toBe(own.id);
    expect(credentials.find((c) => c.id === "c-linden")).toEqual(
      testTree().credentials.find((c) => c.id === "c-linden") &&
        expect.objectContaining({ hasSecret: false }),
    );
    expect(useSessionStore.getState().logins["k-nobody"]).toBeUndefined();
  });

  it("in key mode stores the passphrase with the credential and ignores a typed user name", async () => {
    const credentialSave = vi.spyOn(BackendApi, "credentialSave");
    const user = openLogin("k-key");
    expect(screen.getByRole("dialog", { name: "Schlüssel entsperren" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Verbinden" })).toBeDisabled();
    await user.clear(screen.getByLabelText("Benutzername"));
    await user.type(screen.getByLabelText("Benutzername"), "jemand");
    await user.type(screen.getByLabelText("Passphrase für „root Linux“"), "sesam");
    await user.click(screen.getByRole("switch", { name: "Passphrase im Tresor speichern" }));
    await connect(user);
    await waitFor(() => expect(session("k-key")).toBeDefined());
    const root = testTree().credentials.find((c) => c.id === "c-root");
    expect(credentialSave).toHaveBeenCalledWith(root, null, "sesam");
    expect(useSessionStore.getState().logins["k-key"]).toBeUndefined();
  });

  it("reconnects an existing session and keeps the typed passphrase in memory", async () => {
    const connection = useTreeStore.getState().connections.find((c) => c.id === "k-key")!;
    const before = useSessionStore.getState().open(connection);
    useSessionStore
      .getState()
      .setState("k-key", "error", "Der Schlüssel ist mit einer Passphrase geschützt.");
    const user = openLogin("k-key");
    await user.type(screen.getByLabelText("Passphrase für „root Linux“"), "sesam");
    await connect(user);
    await waitFor(() => expect(session("k-key")?.id).not.toBe(before.id));
    expect(useSessionStore.getState().logins["k-key"]).toEqual({
      username: "root",
      passphrase: "sesam",
    });
  });

  it("saved again after the connection's save failed, reuses the credential it stored", async () => {
    const credentialSave = vi.spyOn(BackendApi, "credentialSave");
    vi.spyOn(BackendApi, "connectionSave").mockRejectedValueOnce("Die Datenbank ist gesperrt.");
    const user = openLogin("k-nobody");
    await user.click(
      screen.getByRole("switch", { name: "Im Tresor für diese Verbindung speichern" }),
    );
    await user.type(screen.getByLabelText("Passwort"), "brot");
    await connect(user);
    await waitFor(() => expect(screen.getByRole("button", { name: "Verbinden" })).toBeEnabled());
    await connect(user);
    await waitFor(() => expect(session("k-nobody")).toBeDefined());
    const [first, second] = credentialSave.mock.calls.map(([credential]) => credential.id);
    expect(first).toBe("");
    const own = useTreeStore
      .getState()
      .credentials.filter((c) => c.ownerConnectionId === "k-nobody");
    expect(own.map((c) => c.id)).toEqual([second]);
  });

  it("stays open with the back end's text when saving fails", async () => {
    vi.spyOn(BackendApi, "credentialSave").mockRejectedValue("Der Tresor ist gesperrt.");
    const user = openLogin("k-nobody");
    await user.click(
      screen.getByRole("switch", { name: "Im Tresor für diese Verbindung speichern" }),
    );
    await user.type(screen.getByLabelText("Passwort"), "brot");
    await connect(user);
    await waitFor(() =>
      expect(useToastStore.getState().toasts.map((t) => t.message)).toContain(
        "Der Tresor ist gesperrt.",
      ),
    );
    expect(useUiStore.getState().dialog).not.toBeNull();
    expect(session("k-nobody")).toBeUndefined();
    expect(screen.getByRole("button", { name: "Verbinden" })).toBeEnabled();
  });
});
