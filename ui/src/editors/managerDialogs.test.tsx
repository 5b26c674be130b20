import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { BackendApi } from "../bridge/backendApi";
import { useToastStore } from "../stores/toastStore";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import type { ConfirmRecord } from "../types/dialogs";
import { CredentialsDialog } from "./CredentialsDialog";
import { FolderDialog } from "./FolderDialog";
import { resetStores } from "../testing/testInventory";
import { testTree } from "../testing/testTree";

beforeEach(() => {
  vi.restoreAllMocks();
  resetStores(testTree());
});

describe("FolderDialog", () => {
  it("cannot move a folder into itself or below it, and a new project clears its credentials", async () => {
    const save = vi.spyOn(BackendApi, "folderSave");
    const tree = testTree();
    tree.folders[0].credentialId = "c-admin";
    resetStores(tree);
    const load = vi.spyOn(useTreeStore.getState(), "load").mockResolvedValue();
    useTreeStore.setState({ load });
    render(
      <FolderDialog
        record={{ type: "folder", id: "f-server", tenantId: "t-nord", parentId: null }}
      />,
    );
    const user = userEvent.setup({ delay: null });
    expect(screen.getByRole("combobox", { name: /^Credentials/ })).toHaveTextContent(
      "Domänen-Admin",
    );
    const place = screen.getByRole("combobox", { name: /^Ablageort/ });
    place.focus();
    await user.keyboard("{Enter}");
    expect(
      within(screen.getByRole("listbox"))
        .getAllByRole("option")
        .map((o) => o.textContent),
    ).toEqual(["Lindenhof", "Lindenhof / Filiale", "Nordwerk", "Nordwerk / Netzwerk"]);
    await user.click(screen.getByRole("option", { name: "Lindenhof / Filiale" }));
    await user.click(screen.getByRole("button", { name: "Speichern" }));
    await waitFor(() => expect(load).toHaveBeenCalled());
    expect(save.mock.calls[0][0]).toMatchObject({
      tenantId: "t-linden",
      parentId: "f-filiale",
      credentialId: null,
    });
  });
});

describe("CredentialsDialog", () => {
  it("lists the shared credentials of the scope with kind and user", async () => {
    render(<CredentialsDialog record={{ type: "credentials", tenantId: "t-nord" }} />);
    const rows = screen.getAllByRole("listitem").map((li) => li.textContent);
    expect(rows).toEqual([
      expect.stringContaining("Domänen-Adminadmin · Passwort"),
      expect.stringContaining("root Linuxroot · SSH-Schlüssel"),
    ]);
    const user = userEvent.setup({ delay: null });
    screen.getByRole("combobox").focus();
    await user.keyboard("{Enter}");
    await user.click(screen.getByRole("option", { name: "Global (alle Projekte)" }));
    expect(screen.getAllByRole("listitem").map((li) => li.textContent)).toEqual([
      expect.stringContaining("Monitoringohne Benutzername · Passwort · ohne Geheimnis"),
    ]);
    await user.click(screen.getByRole("button", { name: "Löschen" }));
    const confirm = useUiStore.getState().dialog as ConfirmRecord;
    expect(confirm).toMatchObject({
      type: "confirm",
      title: "Credentials löschen?",
      message:
        "„Monitoring“ wird gelöscht. Verbindungen, die sie nutzen, fragen beim nächsten Verbinden nach.",
      danger: true,
    });
    const deleteSpy = vi.spyOn(useTreeStore.getState(), "deleteCredential").mockResolvedValue();
    useTreeStore.setState({ deleteCredential: deleteSpy });
    await confirm.onConfirm();
    expect(deleteSpy).toHaveBeenCalledWith("c-monitor");
    expect(useUiStore.getState().dialog).toEqual({ type: "credentials", tenantId: null });
    expect(useToastStore.getState().toasts.at(-1)?.message).toBe("„Monitoring“ gelöscht");
  });

  it("edits a credential above the list and returns to it", async () => {
    render(<CredentialsDialog record={{ type: "credentials", tenantId: null }} />);
    const user = userEvent.setup({ delay: null });
    expect(screen.getByText("Monitoring")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Neu" }));
    expect(screen.getByRole("dialog", { name: "Neue Credentials" })).toBeInTheDocument();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog", { name: "Neue Credentials" })).not.toBeInTheDocument();
    expect(screen.getByRole("dialog", { name: "Credentials" })).toBeInTheDocument();
  });
});
