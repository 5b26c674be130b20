import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { BackendApi } from "../bridge/backendApi";
import { VaultScreen } from "./VaultScreen";
import { useVaultStore } from "../stores/vaultStore";

type Status = { initialized: boolean; unlocked: boolean; remembered: boolean };

// A vault in the back end: vault_status answers what the last command left behind.
function backendVault(initial: Status, password = "richtig-1234") {
  let status = { ...initial };
  vi.spyOn(BackendApi, "vaultStatus").mockImplementation(async () => ({ ...status }));
  const setup = vi.spyOn(BackendApi, "vaultSetup").mockImplementation(async () => {
    status = { initialized: true, unlocked: true, remembered: false };
    return null;
  });
  const unlock = vi.spyOn(BackendApi, "vaultUnlock").mockImplementation(async (given) => {
    if (given !== password) throw "Falsches Master-Passwort.";
    status = { ...status, unlocked: true };
    return null;
  });
  const remembered = vi.spyOn(BackendApi, "vaultUnlockRemembered").mockImplementation(async () => {
    if (!status.remembered) return false;
    status = { ...status, unlocked: true };
    return true;
  });
  useVaultStore.setState({ ...initial, checked: true, manuallyLocked: false });
  return { setup, unlock, remembered };
}

beforeEach(() => vi.restoreAllMocks());

const master = () => screen.getByLabelText(/^Master-Passwort/);

describe("VaultScreen", () => {
  it("sets a vault up only with a long enough, repeated password, and never remembers it", async () => {
    const { setup } = backendVault({ initialized: false, unlocked: false, remembered: false });
    const user = userEvent.setup({ delay: null });
    render(<VaultScreen />);
    expect(screen.getByRole("heading", { name: "Tresor einrichten" })).toBeInTheDocument();
    expect(master()).toHaveFocus();

    await user.type(master(), "1234567");
    await user.type(screen.getByLabelText(/^Wiederholen/), "1234567{Enter}");
    expect(screen.getByRole("alert")).toHaveTextContent("Mindestens 8 Zeichen.");

    await user.type(master(), "8");
    await user.type(screen.getByLabelText(/^Wiederholen/), "9");
    await user.click(screen.getByRole("button", { name: "Tresor anlegen" }));
    expect(screen.getByRole("alert")).toHaveTextContent("Die Passwörter stimmen nicht überein.");
    expect(setup).not.toHaveBeenCalled();

    await user.clear(screen.getByLabelText(/^Wiederholen/));
    await user.type(screen.getByLabelText(/^Wiederholen/), "12345678{Enter}");
    await waitFor(() => expect(useVaultStore.getState().unlocked).toBe(true));
    expect(setup).toHaveBeenCalledWith("12345678", false);
    expect(useVaultStore.getState().remembered).toBe(false);
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });

  it("shows the back end's text for a wrong password and unlocks with the right one", async () => {
    const { unlock } = backendVault({ initialized: true, unlocked: false, remembered: false });
    const user = userEvent.setup({ delay: null });
    render(<VaultScreen />);
    expect(screen.getByRole("button", { name: "Entsperren" })).toBeDisabled();
    await user.type(master(), "falsch{Enter}");
    expect(await screen.findByRole("alert")).toHaveTextContent("Falsches Master-Passwort.");
    await user.clear(master());
    await user.type(master(), "richtig-1234{Enter}");
    await waitFor(() => expect(useVaultStore.getState().unlocked).toBe(true));
    expect(unlock).toHaveBeenLastCalledWith("richtig-1234", false);
    expect(master()).toHaveValue("");
  });

  it("unlocks with the remembered key by itself, but after a lock by hand only on request", async () => {
    const { remembered } = backendVault({ initialized: true, unlocked: false, remembered: true });
    useVaultStore.setState({ manuallyLocked: true });
    const user = userEvent.setup({ delay: null });
    render(<VaultScreen />);
    expect(screen.getByRole("heading", { name: "Tresor entsperren" })).toBeInTheDocument();
    expect(remembered).not.toHaveBeenCalled();
    await user.click(screen.getByRole("button", { name: "Mit der Desktop-Anmeldung entsperren" }));
    await waitFor(() => expect(useVaultStore.getState().unlocked).toBe(true));
    expect(useVaultStore.getState().manuallyLocked).toBe(false);
  });

  it("unlocks by itself when a remembered key exists and the user did not lock", async () => {
    const { remembered } = backendVault({ initialized: true, unlocked: false, remembered: true });
    render(<VaultScreen />);
    await waitFor(() => expect(useVaultStore.getState().unlocked).toBe(true));
    expect(remembered).toHaveBeenCalledTimes(1);
  });

  it("says so when the remembered key does not unlock", async () => {
    backendVault({ initialized: true, unlocked: false, remembered: true });
    vi.spyOn(BackendApi, "vaultUnlockRemembered").mockResolvedValue(false);
    render(<VaultScreen />);
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Entsperren mit der Desktop-Anmeldung ist nicht möglich – bitte Master-Passwort eingeben.",
    );
  });

  it("offers taking over a backup only while no vault is set up, in a dialog of its own", async () => {
    backendVault({ initialized: false, unlocked: false, remembered: false });
    const user = userEvent.setup({ delay: null });
    const { unmount } = render(<VaultScreen />);
    await user.click(
      screen.getByRole("button", { name: "Stattdessen Daten aus einer Sicherung übernehmen…" }),
    );
    const dialog = await screen.findByRole("dialog", { name: "Sicherung wiederherstellen" });
    expect(dialog).toHaveTextContent("Olvande-Sicherung (.db) auswählen.");
    expect(screen.getByRole("button", { name: "Wiederherstellen" })).toBeDisabled();
    await user.click(screen.getByRole("button", { name: "Abbrechen" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    unmount();

    backendVault({ initialized: true, unlocked: false, remembered: false });
    render(<VaultScreen />);
    expect(screen.queryByText("Stattdessen Daten aus einer Sicherung übernehmen…")).toBeNull();
  });
});
