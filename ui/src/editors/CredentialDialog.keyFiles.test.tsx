import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useToastStore } from "../stores/toastStore";
import { CredentialDialog } from "./CredentialDialog";
import { resetStores } from "../testing/testInventory";
import { testTree } from "../testing/testTree";

// The desktop shell, answering the key-file commands; the rest goes to the preview.
const keyCommands = vi.hoisted(() => {
  const found = [
    { name: "id_ed25519", path: "/home/tech/.ssh/id_ed25519" },
    { name: "id_rsa", path: "C:\\Users\\tech\\.ssh\\id_rsa" },
    { name: "gross.ppk", path: "/home/tech/.ssh/gross.ppk" },
  ];
  return { found, files: found as typeof found | null };
});

vi.mock("../bridge/shell", async () => {
  const { previewInvoke } = await import("./../bridge/browserPreview");
  const invoke = async (cmd: string, args?: Record<string, unknown>) => {
    if (cmd === "ssh_key_files") {
      if (!keyCommands.files) throw "Der Ordner .ssh ist nicht lesbar.";
      return keyCommands.files;
    }
    if (cmd === "ssh_key_read") {
      if (String(args?.path).endsWith(".ppk")) throw "Die Datei ist zu groß für einen Schlüssel.";
      return `KEY OF ${String(args?.path)}`;
    }
    return previewInvoke(cmd, args);
  };
  return { shell: { invoke }, isDesktopApp: true };
});

beforeEach(() => {
  resetStores(testTree());
  keyCommands.files = keyCommands.found;
});

async function openKeyEditor(name: string) {
  const user = userEvent.setup({ delay: null });
  render(
    <CredentialDialog tenantId={null} credential={null} onClose={() => {}} onSaved={() => {}} />,
  );
  if (name) await user.type(screen.getByLabelText(/^Bezeichnung/), name);
  screen.getByRole("combobox", { name: /^Art/ }).focus();
  await user.keyboard("{Enter}");
  await user.click(screen.getByRole("option", { name: "SSH-Schlüssel" }));
  return user;
}

const keyText = () => screen.getByLabelText(/^Privater Schlüssel/);

describe("CredentialDialog key files", () => {
  it.each([
    ["", "id_ed25519", "id_ed25519"],
    ["", "id_rsa", "id_rsa"],
    ["Webserver", "id_rsa", "Webserver"],
  ])("with the name %j, loading %s names the credential %j", async (name, file, expected) => {
    const user = await openKeyEditor(name);
    await user.click(await screen.findByRole("button", { name: file }));
    await waitFor(() => expect((keyText() as HTMLTextAreaElement).value).toMatch(/^KEY OF /));
    expect(screen.getByLabelText(/^Bezeichnung/)).toHaveValue(expected);
  });

  it("keeps the key text when a file cannot be read", async () => {
    const user = await openKeyEditor("");
    await user.type(keyText(), "eingefügt");
    await user.click(await screen.findByRole("button", { name: "gross.ppk" }));
    await waitFor(() =>
      expect(useToastStore.getState().toasts.map((t) => t.message)).toContain(
        "Die Datei ist zu groß für einen Schlüssel.",
      ),
    );
    expect(keyText()).toHaveValue("eingefügt");
  });

  it("shows no file row when the folder cannot be listed", async () => {
    keyCommands.files = null;
    await openKeyEditor("");
    await waitFor(() => expect(keyText()).toBeInTheDocument());
    expect(screen.queryByText("Aus .ssh laden:")).not.toBeInTheDocument();
  });
});
