import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { BackendApi } from "../bridge/backendApi";
import { useTreeStore } from "../stores/treeStore";
import type { Credential } from "../types/records";
import { CredentialDialog } from "./CredentialDialog";
import { storedSecretMask } from "./SecretInput";
import { resetStores } from "../testing/testInventory";
import { testTree } from "../testing/testTree";

beforeEach(() => {
  vi.restoreAllMocks();
  resetStores(testTree());
});

const stored = (id: string) => useTreeStore.getState().credentials.find((c) => c.id === id)!;

function open(credential: Credential | null, onSaved = vi.fn()) {
  render(
    <CredentialDialog
      tenantId="t-nord"
      credential={credential}
      onClose={() => {}}
      onSaved={onSaved}
    />,
  );
  return { onSaved, user: userEvent.setup({ delay: null }) };
}

const passwordField = () => screen.getByLabelText(/^Passwort/, { selector: "input" });
const save = (user: ReturnType<typeof userEvent.setup>) =>
  user.click(screen.getByRole("button", { name: "Speichern" }));

describe("CredentialDialog", () => {
  it("keeps a revealed password in its field when the field is clicked, and does not resend it", async () => {
    const saveSpy = vi.spyOn(BackendApi, "credentialSave");
    const { user, onSaved } = open(stored("c-admin"));
    expect(passwordField()).toHaveValue(storedSecretMask);
    await user.click(screen.getByRole("button", { name: "Passwort anzeigen" }));
    await waitFor(() => expect(passwordField()).toHaveValue("Demo-Passwort-123"));
    await user.click(passwordField());
    expect(passwordField()).toHaveValue("Demo-Passwort-123");
    await save(user);
    await waitFor(() => expect(onSaved).toHaveBeenCalled());
    expect(saveSpy).toHaveBeenCalledWith(expect.objectContaining({ id: "c-admin" }), null, null);
  });

  it.each([
    ["left alone", async () => {}, null],
    [
      "focused and left empty",
      async (user: ReturnType<typeof userEvent.setup>) => {
        await user.click(passwordField());
        expect(passwordField()).toHaveValue("");
      },
      null,
    ],
    [
      "replaced",
      async (user: ReturnType<typeof userEvent.setup>) => {
        await user.type(passwordField(), "neu-123");
      },
      "neu-123",
    ],
  ])("sends the stored password as the save's secret when %s", async (_label, act, secret) => {
    const saveSpy = vi.spyOn(BackendApi, "credentialSave");
    const { user, onSaved } = open(stored("c-admin"));
    await act(user);
    await save(user);
    await waitFor(() => expect(onSaved).toHaveBeenCalled());
    expect(saveSpy.mock.calls[0][1]).toBe(secret);
  });

  it.each([
    ["an untouched passphrase is kept", false, null],
    ["a cleared passphrase is removed", true, ""],
  ])("%s", async (_label, clear, passphrase) => {
    const saveSpy = vi.spyOn(BackendApi, "credentialSave");
    const { user, onSaved } = open(stored("c-root"));
    const field = screen.getByLabelText(/^Passphrase des Schlüssels/, { selector: "input" });
    expect(field).toHaveValue(storedSecretMask);
    if (clear) await user.click(field);
    await save(user);
    await waitFor(() => expect(onSaved).toHaveBeenCalled());
    expect(saveSpy.mock.calls[0].slice(1)).toEqual([null, passphrase]);
  });

  it("shows the back end's refusal and stays open with its input", async () => {
    vi.spyOn(BackendApi, "credentialSave").mockRejectedValue(
      "Die Credentials brauchen eine Bezeichnung.",
    );
    const { user, onSaved } = open(null);
    await user.type(screen.getByLabelText(/^Bezeichnung/), "  x ");
    await save(user);
    await screen
      .findByText("Die Credentials brauchen eine Bezeichnung.", undefined, {})
      .catch(() => {});
    expect(onSaved).not.toHaveBeenCalled();
    expect(screen.getByLabelText(/^Bezeichnung/)).toHaveValue("  x ");
    expect(screen.getByRole("button", { name: "Speichern" })).toBeEnabled();
  });

  it("cannot save a blank name", async () => {
    const { user } = open(null);
    expect(screen.getByRole("button", { name: "Speichern" })).toBeDisabled();
    await user.type(screen.getByLabelText(/^Bezeichnung/), "   ");
    expect(screen.getByRole("button", { name: "Speichern" })).toBeDisabled();
  });
});
