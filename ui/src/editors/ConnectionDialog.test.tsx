import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { BackendApi } from "../bridge/backendApi";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import type { Connection } from "../types/records";
import { ConnectionDialog } from "./ConnectionDialog";
import { storedSecretMask } from "./SecretInput";
import { resetStores } from "../testing/testInventory";
import { testTree } from "../testing/testTree";

beforeEach(() => {
  vi.restoreAllMocks();
  resetStores(testTree());
});

type User = ReturnType<typeof userEvent.setup>;

function openEditor(record: { id: string | null; draft?: Partial<Connection> }) {
  render(<ConnectionDialog record={{ type: "connection", ...record }} />);
  return userEvent.setup({ delay: null });
}

const newDraft = (protocol: Connection["protocol"], port: number | null) => ({
  id: null,
  draft: { tenantId: "t-nord", folderId: "f-server", protocol, port },
});

async function choose(user: User, combobox: HTMLElement, option: string) {
  combobox.focus();
  await user.keyboard("{Enter}");
  await user.click(screen.getByRole("option", { name: option }));
}

async function optionsOf(user: User, combobox: HTMLElement) {
  combobox.focus();
  await user.keyboard("{Enter}");
  const labels = within(screen.getByRole("listbox"))
    .getAllByRole("option")
    .map((o) => o.textContent);
  await user.keyboard("{Escape}");
  return labels;
}

const save = (user: User) => user.click(screen.getByRole("button", { name: "Speichern" }));

describe("ConnectionDialog", () => {
  it("shows an SSH connection's defaults and saves a nameless one under its trimmed host", async () => {
    const saveSpy = vi.spyOn(BackendApi, "connectionSave");
    const user = openEditor(newDraft("ssh", 22));
    expect(screen.getByRole("dialog", { name: "Neue SSH-Verbindung" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Speichern" })).toBeDisabled();
    await user.type(screen.getByLabelText(/^Host/), "  10.0.0.5 ");
    expect(screen.getByLabelText(/^Port/)).toHaveValue(22);

    await user.click(screen.getByRole("tab", { name: "SSH" }));
    expect(screen.getByLabelText(/^Keepalive/)).toHaveValue(30);
    expect(screen.getByLabelText(/^Schriftgröße/)).toHaveValue(14);
    expect(screen.getByLabelText(/^Zeilen im Verlauf/)).toHaveValue(10000);
    expect(screen.getByRole("switch", { name: "Ausgabe einfärben" })).toBeChecked();
    expect(screen.getByRole("combobox", { name: /^Jump-Host/ })).toHaveTextContent("Keiner");

    await save(user);
    await waitFor(() => expect(useUiStore.getState().dialog).toBeNull());
    const [sent] = saveSpy.mock.calls[0];
    expect(sent).toMatchObject({ name: "10.0.0.5", host: "10.0.0.5", port: 22, settings: {} });
    const saved = useTreeStore.getState().connections.at(-1)!;
    expect(useUiStore.getState().selected).toEqual({ kind: "connection", id: saved.id });
    expect(useUiStore.getState().expanded["f-server"]).toBe(true);
  });

  it("writes only the settings the user changed", async () => {
    const saveSpy = vi.spyOn(BackendApi, "connectionSave");
    const user = openEditor(newDraft("ssh", 22));
    await user.type(screen.getByLabelText(/^Host/), "srv");
    await user.click(screen.getByRole("tab", { name: "SSH" }));
    const font = screen.getByLabelText(/^Schriftgröße/);
    await user.clear(font);
    await user.type(font, "18");
    await user.clear(screen.getByLabelText(/^Keepalive/));
    await save(user);
    await waitFor(() => expect(saveSpy).toHaveBeenCalled());
    expect(saveSpy.mock.calls[0][0].settings).toEqual({ fontSize: 18, keepaliveSecs: 30 });
  });

  it("offers only other SSH connections as jump host", async () => {
    const user = openEditor({ id: "k-db" });
    await user.click(screen.getByRole("tab", { name: "SSH" }));
    expect(await optionsOf(user, screen.getByRole("combobox", { name: /^Jump-Host/ }))).toEqual([
      "Keiner",
      "web01 (10.1.0.1)",
      "nobody (10.1.0.1)",
    ]);
  });

  it("shows the htpasswd credential field only while its own credentials are chosen", async () => {
    const user = openEditor(newDraft("web", null));
    expect(screen.queryByLabelText(/^Port/)).not.toBeInTheDocument();
    await user.click(screen.getByRole("tab", { name: "Web" }));
    const basicAuth = screen.getByRole("combobox", { name: /^HTTP-Anmeldung/ });
    expect(screen.queryByText("Credentials für die HTTP-Anmeldung")).not.toBeInTheDocument();
    await choose(user, basicAuth, "Mit eigenen Credentials");
    expect(screen.getByText("Credentials für die HTTP-Anmeldung")).toBeInTheDocument();
    await choose(user, basicAuth, "Mit Benutzername & Passwort");
    expect(screen.queryByText("Credentials für die HTTP-Anmeldung")).not.toBeInTheDocument();
    expect(screen.getAllByLabelText(/^Benutzername/)).toHaveLength(1);
  });

  it("edits a connection's own login and sends a revealed password again", async () => {
    const credentialSave = vi.spyOn(BackendApi, "credentialSave");
    const user = openEditor({ id: "k-web" });
    expect(screen.getByRole("radio", { name: "Benutzername & Passwort" })).toBeChecked();
    expect(screen.getByLabelText(/^Benutzername/)).toHaveValue("svc");
    const password = screen.getByLabelText(/^Passwort/, { selector: "input" });
    expect(password).toHaveValue(storedSecretMask);
    await user.click(screen.getByRole("button", { name: "Passwort anzeigen" }));
    await waitFor(() => expect(password).toHaveValue("Demo-Passwort-123"));
    await save(user);
    await waitFor(() => expect(useUiStore.getState().dialog).toBeNull());
    expect(credentialSave).toHaveBeenCalledWith(
      expect.objectContaining({ id: "c-own", ownerConnectionId: "k-web", username: "svc" }),
      "Demo-Passwort-123",
      null,
    );
  });

  it("clears a shared credential when moved to another project", async () => {
    useUiStore.setState({ dialog: { type: "connection", id: "k-db" } });
    const saveSpy = vi.spyOn(BackendApi, "connectionSave");
    const user = openEditor({ id: "k-db" });
    await choose(
      user,
      screen.getByRole("combobox", { name: /^Credentials/ }),
      "Monitoring (global)",
    );
    await choose(user, screen.getByRole("combobox", { name: /^Ablageort/ }), "Lindenhof / Filiale");
    await save(user);
    await waitFor(() => expect(saveSpy).toHaveBeenCalled());
    expect(saveSpy.mock.calls[0][0]).toMatchObject({
      tenantId: "t-linden",
      folderId: "f-filiale",
      credentialId: null,
    });
  });

  it("saved again after a failed step, updates the connection it already created", async () => {
    const connectionSave = vi.spyOn(BackendApi, "connectionSave");
    vi.spyOn(BackendApi, "credentialSave").mockRejectedValueOnce("Der Tresor ist gesperrt.");
    useUiStore.setState({ dialog: { type: "connection", id: null } });
    const user = openEditor(newDraft("ssh", 22));
    await user.type(screen.getByLabelText(/^Host/), "10.0.0.8");
    await user.click(screen.getByRole("radio", { name: "Benutzername & Passwort" }));
    await user.type(screen.getByLabelText(/^Benutzername/), "root");
    await user.type(screen.getByLabelText(/^Passwort/, { selector: "input" }), "geheim");
    await save(user);
    await waitFor(() => expect(screen.getByRole("button", { name: "Speichern" })).toBeEnabled());
    expect(useUiStore.getState().dialog).not.toBeNull();
    await save(user);
    await waitFor(() => expect(useUiStore.getState().dialog).toBeNull());
    const ids = connectionSave.mock.calls.map(([c]) => c.id);
    expect(ids[0]).toBe("");
    expect(ids.slice(1)).toEqual(ids.slice(1).map(() => ids[1]));
    expect(ids[1]).not.toBe("");
    const owned = useTreeStore.getState().credentials.filter((c) => c.ownerConnectionId === ids[1]);
    expect(owned).toHaveLength(1);
  });

  it("refuses a port outside 0 to 65535 under the field and sends nothing until it is mended", async () => {
    const saveSpy = vi.spyOn(BackendApi, "connectionSave");
    const user = openEditor(newDraft("ssh", 22));
    await user.type(screen.getByLabelText(/^Host/), "10.0.0.5");
    const port = screen.getByLabelText(/^Port/);
    await user.clear(port);
    await user.type(port, "99999");
    expect(port).toHaveAccessibleDescription("Port muss zwischen 0 und 65535 liegen.");
    expect(port).toHaveAttribute("aria-invalid", "true");
    await save(user);
    await user.type(port, "{Enter}");
    expect(saveSpy).not.toHaveBeenCalled();

    await user.clear(port);
    await user.type(port, "2222");
    expect(screen.queryByText("Port muss zwischen 0 und 65535 liegen.")).not.toBeInTheDocument();
    await save(user);
    await waitFor(() => expect(saveSpy).toHaveBeenCalled());
    expect(saveSpy.mock.calls[0][0]).toMatchObject({ port: 2222 });
  });

  it("refuses a setting outside its bounds and shows its field when saved from another tab", async () => {
    const saveSpy = vi.spyOn(BackendApi, "connectionSave");
    const user = openEditor(newDraft("ssh", 22));
    await user.type(screen.getByLabelText(/^Host/), "10.0.0.5");
    await user.click(screen.getByRole("tab", { name: "SSH" }));
    const keepalive = screen.getByLabelText(/^Keepalive/);
    await user.clear(keepalive);
    await user.type(keepalive, "5000");
    expect(keepalive).toHaveAccessibleDescription("Wert muss zwischen 0 und 3600 liegen.");
    await user.click(screen.getByRole("tab", { name: "Allgemein" }));
    await save(user);
    await waitFor(() => expect(screen.getByLabelText(/^Keepalive/)).toHaveFocus());
    expect(screen.getByLabelText(/^Keepalive/)).toHaveValue(5000);
    expect(screen.getByText("Wert muss zwischen 0 und 3600 liegen.")).toBeInTheDocument();
    expect(saveSpy).not.toHaveBeenCalled();
  });
});
