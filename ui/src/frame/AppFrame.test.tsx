import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BackendApi } from "../bridge/backendApi";
import { connection, folder, resetStores, tenant, toastTexts } from "../testing/testInventory";
import { useHelpStore } from "../help/helpStore";
import { useUiStore } from "../stores/uiStore";
import { useVaultStore } from "../stores/vaultStore";
import { AppFrame } from "./AppFrame";
import { dialogKey } from "./DialogHost";

const initialVault = useVaultStore.getState();
const initialHelp = useHelpStore.getState();
const tree = {
  tenants: [tenant("t", { name: "Nordwerk" })],
  folders: [folder("f", "t", null, { name: "Server" })],
  connections: [connection("c", "t", "f", { name: "DC01" })],
  credentials: [],
};

beforeEach(() => {
  resetStores();
  useVaultStore.setState(initialVault, true);
  useHelpStore.setState(initialHelp, true);
});
afterEach(() => vi.restoreAllMocks());

describe("AppFrame", () => {
  it("unlocks with the remembered key and loads the tree without asking for the password", async () => {
    const status = vi
      .spyOn(BackendApi, "vaultStatus")
      .mockResolvedValueOnce({ initialized: true, unlocked: false, remembered: true })
      .mockResolvedValue({ initialized: true, unlocked: true, remembered: true });
    const remembered = vi.spyOn(BackendApi, "vaultUnlockRemembered").mockResolvedValue(true);
    const load = vi.spyOn(BackendApi, "treeLoad").mockResolvedValue(structuredClone(tree));
    render(<AppFrame />);
    expect(await screen.findByText("Nordwerk")).toBeInTheDocument();
    // The vault screen may ask for the remembered key at the same time; both succeed.
    expect(remembered).toHaveBeenCalled();
    expect(status.mock.calls.length).toBeGreaterThanOrEqual(2);
    expect(load).toHaveBeenCalledTimes(1);
    expect(screen.queryByText("Tresor entsperren")).not.toBeInTheDocument();
    expect(screen.getByText("Keine aktiven Sitzungen")).toBeInTheDocument();
    expect(screen.getByText("Tresor entsperrt")).toBeInTheDocument();
    expect(screen.getByText("Verbindung suchen oder Befehl…")).toBeInTheDocument();
  });

  it("tells once how a restore cut off by a crash was settled", async () => {
    vi.spyOn(BackendApi, "vaultStatus").mockResolvedValue({
      initialized: true,
      unlocked: false,
      remembered: false,
    });
    vi.spyOn(BackendApi, "vaultUnlockRemembered").mockResolvedValue(false);
    const text =
      "Eine unterbrochene Wiederherstellung wurde beim Start abgeschlossen. Die Daten von vorher liegen in /d/x.db.";
    const notice = vi.spyOn(BackendApi, "backupRestoreNotice").mockResolvedValue(text);
    render(<AppFrame />);
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(notice).toHaveBeenCalledTimes(1);
  });

  it("shows the vault screen while locked, with a reduced title bar", async () => {
    vi.spyOn(BackendApi, "vaultStatus").mockResolvedValue({
      initialized: true,
      unlocked: false,
      remembered: false,
    });
    vi.spyOn(BackendApi, "vaultUnlockRemembered").mockResolvedValue(false);
    const load = vi.spyOn(BackendApi, "treeLoad");
    render(<AppFrame />);
    expect(await screen.findByText("Tresor entsperren")).toBeInTheDocument();
    expect(screen.queryByText("Verbindung suchen oder Befehl…")).not.toBeInTheDocument();
    expect(screen.queryByRole("menubar")).not.toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Hilfe (F1)" })).toBeInTheDocument();
    expect(load).not.toHaveBeenCalled();
  });

  it("shows the vault screen with the error when the first vault status fails", async () => {
    const status = vi
      .spyOn(BackendApi, "vaultStatus")
      .mockRejectedValueOnce("Datenbankfehler: database is locked")
      .mockResolvedValue({ initialized: false, unlocked: false, remembered: false });
    vi.spyOn(BackendApi, "vaultSetup").mockResolvedValue(undefined as never);
    vi.spyOn(BackendApi, "treeLoad").mockResolvedValue(structuredClone(tree));
    render(<AppFrame />);
    const form = (await screen.findByRole("button", { name: "Tresor anlegen" })).closest("form")!;
    expect(within(form).getByRole("alert")).toHaveTextContent(
      "Datenbankfehler: database is locked",
    );
    expect(toastTexts()).toEqual(["error: Datenbankfehler: database is locked"]);
    // The screen is a way on: setting up asks for the status again, which now answers.
    const [password, repeat] = screen.getAllByLabelText(/Master-Passwort|Wiederholen/);
    await userEvent.type(password!, "geheim-123");
    await userEvent.type(repeat!, "geheim-123");
    await userEvent.click(screen.getByRole("button", { name: "Tresor anlegen" }));
    await vi.waitFor(() => expect(status).toHaveBeenCalledTimes(2));
    expect(within(form).queryByRole("alert")).not.toBeInTheDocument();
  });

  it("reports a failing tree load as an error toast and stays usable", async () => {
    vi.spyOn(BackendApi, "vaultStatus").mockResolvedValue({
      initialized: true,
      unlocked: true,
      remembered: false,
    });
    vi.spyOn(BackendApi, "treeLoad").mockRejectedValue("Datenbankfehler: disk I/O error");
    render(<AppFrame />);
    await vi.waitFor(() =>
      expect(toastTexts()).toEqual(["error: Datenbankfehler: disk I/O error"]),
    );
    expect(screen.getByText("Datenbankfehler: disk I/O error")).toBeInTheDocument();
    expect(screen.getByRole("menubar")).toBeInTheDocument();
  });

  it("hides title bar, navigator and status bar in full screen", async () => {
    vi.spyOn(BackendApi, "vaultStatus").mockResolvedValue({
      initialized: true,
      unlocked: true,
      remembered: false,
    });
    vi.spyOn(BackendApi, "treeLoad").mockResolvedValue(structuredClone(tree));
    render(<AppFrame />);
    await screen.findByText("Nordwerk");
    act(() => useUiStore.getState().setFullscreen(true));
    expect(screen.queryByRole("menubar")).not.toBeInTheDocument();
    expect(screen.queryByText("Nordwerk")).not.toBeInTheDocument();
    expect(screen.queryByText("Keine aktiven Sitzungen")).not.toBeInTheDocument();
  });

  it("shows the help above the vault screen, at the vault's topic", async () => {
    const user = userEvent.setup();
    vi.spyOn(BackendApi, "vaultStatus").mockResolvedValue({
      initialized: true,
      unlocked: false,
      remembered: false,
    });
    vi.spyOn(BackendApi, "vaultUnlockRemembered").mockResolvedValue(false);
    render(<AppFrame />);
    const password = await screen.findByLabelText(/^Master-Passwort/);
    await user.click(password);
    await user.keyboard("{F1}");
    const help = await screen.findByRole("dialog", { name: "Hilfe" });
    expect(
      within(help).getByText("Der Tresor und das Master-Passwort", { selector: "h2" }),
    ).toBeInTheDocument();
    await user.keyboard("{F1}");
    expect(screen.queryByRole("dialog", { name: "Hilfe" })).not.toBeInTheDocument();
    expect(password).toHaveFocus();
  });

  it("hosts the one dialog of the store, opened from the menu", async () => {
    const user = userEvent.setup();
    vi.spyOn(BackendApi, "vaultStatus").mockResolvedValue({
      initialized: true,
      unlocked: true,
      remembered: false,
    });
    vi.spyOn(BackendApi, "treeLoad").mockResolvedValue(structuredClone(tree));
    render(<AppFrame />);
    await screen.findByText("Nordwerk");
    await user.click(screen.getByRole("menuitem", { name: "Hilfe" }));
    await user.click(await screen.findByRole("menuitem", { name: "Über Olvande Corvantis" }));
    expect(
      await screen.findByRole("dialog", { name: "Über Olvande Corvantis" }),
    ).toBeInTheDocument();
    await user.keyboard("{Escape}");
    expect(useUiStore.getState().dialog).toBeNull();
  });
});

describe("AppFrame focus and locking", () => {
  const unlockedStatus = { initialized: true, unlocked: true, remembered: false };
  const focusedRow = () => document.activeElement?.getAttribute("data-row-key");

  beforeEach(() => {
    vi.spyOn(BackendApi, "treeLoad").mockResolvedValue(structuredClone(tree));
    useUiStore.getState().select({ kind: "connection", id: "c" });
    useUiStore.getState().toggleExpanded("f", true);
  });

  it("gives the keyboard to the selected row after unlocking, after a dialog and after Ctrl+B", async () => {
    const user = userEvent.setup();
    vi.spyOn(BackendApi, "vaultStatus")
      .mockResolvedValueOnce({ ...unlockedStatus, unlocked: false })
      .mockResolvedValue(unlockedStatus);
    vi.spyOn(BackendApi, "vaultUnlockRemembered").mockResolvedValue(false);
    vi.spyOn(BackendApi, "vaultUnlock").mockResolvedValue(null);
    render(<AppFrame />);
    await user.type(await screen.findByLabelText(/^Master-Passwort/), "Nordlicht-2026{Enter}");
    await vi.waitFor(() => expect(focusedRow()).toBe("tree:c"));

    await user.keyboard("{F2}");
    expect(await screen.findByRole("dialog", { name: "SSH-Verbindung bearbeiten" })).toBeVisible();
    await user.keyboard("{Escape}");
    await vi.waitFor(() => expect(focusedRow()).toBe("tree:c"));

    await user.keyboard("{Control>}b{/Control}");
    expect(screen.queryByRole("tree")).not.toBeInTheDocument();
    await user.keyboard("{Control>}b{/Control}");
    await vi.waitFor(() => expect(focusedRow()).toBe("tree:c"));
  });

  it("shows no connection, host or port in the status bar while the vault is locked", async () => {
    vi.spyOn(BackendApi, "vaultStatus").mockResolvedValue(unlockedStatus);
    render(<AppFrame />);
    expect(await screen.findByText("DC01 · SSH · c.example:22")).toBeInTheDocument();
    act(() => useVaultStore.setState({ unlocked: false }));
    expect(screen.getByText("Tresor gesperrt")).toBeInTheDocument();
    expect(screen.getByRole("contentinfo")).not.toHaveTextContent(/DC01|c\.example/);
  });
});

describe("dialogKey", () => {
  it.each([
    [{ type: "tenant", id: null }, "tenant:new"],
    [{ type: "connection", id: "c1" }, "connection:c1"],
    [{ type: "login", connectionId: "c1", message: "x" }, "login:c1"],
    [{ type: "credentials", tenantId: "t" }, "credentials"],
  ] as const)("keys %o as %s", (record, key) => expect(dialogKey(record)).toBe(key));
});
