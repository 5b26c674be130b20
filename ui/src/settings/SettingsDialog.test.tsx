import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { BackendApi } from "../bridge/backendApi";
import { useToastStore } from "../stores/toastStore";
import { useUiStore } from "../stores/uiStore";
import { autolockStorageKey } from "../vault/autolockMinutes";
import { useVaultStore } from "../stores/vaultStore";
import { SettingsDialog } from "./SettingsDialog";

beforeEach(() => {
  vi.restoreAllMocks();
  useVaultStore.setState({ initialized: true, unlocked: true, remembered: false, checked: true });
  useUiStore.setState({ dialog: { type: "settings" } });
});

function openSettings() {
  render(<SettingsDialog />);
  return userEvent.setup({ delay: null });
}

const desktopSwitch = () =>
  screen.getByRole("switch", {
    name: "Tresor auf diesem PC automatisch mit der Desktop-Anmeldung entsperren",
  });
const toasts = () => useToastStore.getState().toasts.map((t) => [t.kind, t.message]);
const lastToast = () => toasts().at(-1);

describe("SettingsDialog", () => {
  it("stacks its sections in order under their headings", () => {
    openSettings();
    expect(screen.getAllByRole("region").map((r) => r.getAttribute("aria-label"))).toEqual([
      "Desktop-Anmeldung",
      "Automatisch sperren",
      "Web-Verbindungen",
      "Datensicherung & Übertragung",
      "Master-Passwort ändern",
    ]);
    // This build keeps the key in the desktop's keyring, not with a Windows account.
    expect(
      screen.getByText(
        "Der Schlüssel ist im Schlüsselbund Ihres Benutzerkontos abgelegt und funktioniert nur auf diesem PC.",
      ),
    ).toBeInTheDocument();
    expect(
      screen.getByRole("switch", {
        name: "Tresor auf diesem PC automatisch mit der Desktop-Anmeldung entsperren",
      }),
    ).toBeInTheDocument();
  });

  it("writes the program-wide web switch at every change", async () => {
    localStorage.setItem("vantorel.webExternal", "1");
    const user = openSettings();
    const toggle = screen.getByRole("switch", {
      name: "Im Standardbrowser öffnen statt in Olvande",
    });
    expect(toggle).toBeChecked();
    expect(
      screen.getByText(
        "Gilt für alle Web-Verbindungen, die unter „Öffnen in“ auf „Wie in den Einstellungen“ stehen. Nur auf diesem PC.",
      ),
    ).toBeInTheDocument();
    await user.click(toggle);
    expect(localStorage.getItem("vantorel.webExternal")).toBe("0");
    expect(toggle).not.toBeChecked();
    await user.click(toggle);
    expect(localStorage.getItem("vantorel.webExternal")).toBe("1");
  });

  it("counts an unreadable web switch as off and survives a failed write", async () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("denied");
    });
    const user = openSettings();
    const toggle = screen.getByRole("switch", {
      name: "Im Standardbrowser öffnen statt in Olvande",
    });
    expect(toggle).not.toBeChecked();
    await user.click(toggle);
    expect(toggle).toBeChecked();
  });

  it("keeps a new automatic-lock time after closing with Escape", async () => {
    localStorage.setItem(autolockStorageKey, "15");
    const user = openSettings();
    const select = screen.getByRole("combobox");
    expect(select).toHaveTextContent("Nach 15 Minuten");
    select.focus();
    await user.keyboard("{Enter}");
    await user.click(screen.getByRole("option", { name: "Nach 1 Stunde" }));
    await user.keyboard("{Escape}");
    expect(useUiStore.getState().dialog).toBeNull();
    expect(localStorage.getItem(autolockStorageKey)).toBe("60");
  });

  it("switches the unlock with the desktop login and reports it", async () => {
    const setRemember = vi.spyOn(BackendApi, "vaultSetRemember").mockResolvedValue(null);
    vi.spyOn(BackendApi, "vaultStatus").mockResolvedValue({
      initialized: true,
      unlocked: true,
      remembered: true,
    });
    const user = openSettings();
    await user.click(desktopSwitch());
    await waitFor(() =>
      expect(lastToast()).toEqual([
        "success",
        "Tresor wird künftig mit der Desktop-Anmeldung entsperrt.",
      ]),
    );
    expect(setRemember).toHaveBeenCalledWith(true);
    expect(desktopSwitch()).toBeChecked();
    expect(screen.getByText(/Bei aktiver Desktop-Anmeldung ohne Wirkung\./)).toBeInTheDocument();
  });

  it("leaves the desktop-login switch where it was when the change fails", async () => {
    vi.spyOn(BackendApi, "vaultSetRemember").mockRejectedValue(
      "Der Schlüsselbund des Desktops ist nicht erreichbar.",
    );
    const user = openSettings();
    await user.click(desktopSwitch());
    await waitFor(() =>
      expect(lastToast()).toEqual([
        "error",
        "Der Schlüsselbund des Desktops ist nicht erreichbar.",
      ]),
    );
    expect(desktopSwitch()).not.toBeChecked();
  });

  it.each([
    [
      "a short new password",
      "1234567",
      "1234567",
      "Das neue Master-Passwort muss mindestens 8 Zeichen haben.",
    ],
    ["a mismatch", "12345678", "12345679", "Die neuen Passwörter stimmen nicht überein."],
  ])("refuses %s before asking the back end", async (_label, next, repeat, message) => {
    const change = vi.spyOn(BackendApi, "vaultChangePassword");
    const user = openSettings();
    await user.type(screen.getByLabelText("Aktuelles Passwort"), "alt-passwort");
    await user.type(screen.getByLabelText("Neues Passwort"), next);
    await user.type(screen.getByLabelText("Wiederholen"), repeat);
    await user.click(screen.getByRole("button", { name: "Passwort ändern" }));
    expect(lastToast()).toEqual(["error", message]);
    expect(change).not.toHaveBeenCalled();
  });

  it("changes the master password and empties the fields, or shows the back end's text", async () => {
    const change = vi
      .spyOn(BackendApi, "vaultChangePassword")
      .mockRejectedValueOnce("Falsches Master-Passwort.")
      .mockResolvedValueOnce(null);
    const user = openSettings();
    const button = screen.getByRole("button", { name: "Passwort ändern" });
    expect(button).toBeDisabled();
    await user.type(screen.getByLabelText("Aktuelles Passwort"), "alt-passwort");
    await user.type(screen.getByLabelText("Neues Passwort"), "neu-passwort");
    await user.type(screen.getByLabelText("Wiederholen"), "neu-passwort");
    await user.click(button);
    await waitFor(() => expect(lastToast()).toEqual(["error", "Falsches Master-Passwort."]));
    expect(screen.getByLabelText("Neues Passwort")).toHaveValue("neu-passwort");
    await user.click(button);
    await waitFor(() => expect(lastToast()).toEqual(["success", "Master-Passwort geändert."]));
    expect(change).toHaveBeenLastCalledWith("alt-passwort", "neu-passwort");
    for (const label of ["Aktuelles Passwort", "Neues Passwort", "Wiederholen"])
      expect(screen.getByLabelText(label)).toHaveValue("");
  });
});
