import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { RestoreDialogProps } from "../backup/RestoreDialog";
import { BackendApi } from "../bridge/backendApi";
import type { LocalFilePickerProps } from "../files/LocalFilePicker";
import { useToastStore } from "../stores/toastStore";
import { useUiStore } from "../stores/uiStore";
import { useVaultStore } from "../stores/vaultStore";
import { backupDirStorageKey } from "./backupDir";

const opened = vi.hoisted(() => ({
  picker: null as LocalFilePickerProps | null,
  restore: null as RestoreDialogProps | null,
}));
vi.mock("../files/LocalFilePicker", () => ({
  LocalFilePicker: (props: LocalFilePickerProps) => {
    opened.picker = props;
    return <button onClick={() => props.onPick("/mnt/nas/sicherungen")}>NAS wählen</button>;
  },
}));
vi.mock("../backup/RestoreDialog", () => ({
  RestoreDialog: (props: RestoreDialogProps) => {
    opened.restore = props;
    return <div role="dialog" aria-label="Sicherung wiederherstellen" />;
  },
}));

const { SettingsDialog } = await import("./SettingsDialog");

const toasts = () => useToastStore.getState().toasts.map((t) => [t.kind, t.message]);

beforeEach(() => {
  vi.restoreAllMocks();
  opened.picker = null;
  opened.restore = null;
  useToastStore.setState({ toasts: [] });
  useVaultStore.setState({ initialized: true, unlocked: true, remembered: false, checked: true });
  useUiStore.setState({ dialog: { type: "settings" } });
});

function openSection() {
  render(<SettingsDialog />);
  return {
    section: within(screen.getByRole("region", { name: "Datensicherung & Übertragung" })),
    user: userEvent.setup({ delay: null }),
  };
}

describe("BackupSection", () => {
  it("backs up into the default folder until another is chosen, then into that one", async () => {
    let finish!: (path: string) => void;
    const create = vi
      .spyOn(BackendApi, "backupCreate")
      .mockImplementation(() => new Promise((resolve) => (finish = resolve)));
    const { section, user } = openSection();
    expect(section.getByText("Dokumente/Olvande-Sicherungen (Standard)")).toBeInTheDocument();

    const button = section.getByRole("button", { name: "Sicherung jetzt erstellen" });
    await user.click(button);
    expect(create).toHaveBeenLastCalledWith(null);
    expect(button).toBeDisabled();
    await act(async () =>
      finish("/home/u/Documents/Olvande-Sicherungen/vantorel-2026-03-03_09-05.db"),
    );
    expect(button).toBeEnabled();
    expect(toasts()).toEqual([
      [
        "success",
        "Sicherung erstellt: /home/u/Documents/Olvande-Sicherungen/vantorel-2026-03-03_09-05.db",
      ],
    ]);

    await user.click(section.getByRole("button", { name: "Ändern…" }));
    const chooser = screen.getByRole("dialog", { name: "Sicherungsordner wählen" });
    expect(
      within(chooser).getByText("Z. B. ein Netzlaufwerk oder ein OneDrive-Ordner."),
    ).toBeInTheDocument();
    expect(opened.picker).toMatchObject({ mode: "folder", startPath: undefined });
    await user.click(within(chooser).getByRole("button", { name: "NAS wählen" }));
    expect(screen.queryByRole("dialog", { name: "Sicherungsordner wählen" })).toBeNull();
    expect(section.getByText("/mnt/nas/sicherungen")).toBeInTheDocument();
    expect(localStorage.getItem(backupDirStorageKey)).toBe("/mnt/nas/sicherungen");

    create.mockRejectedValue("Der Tresor ist gesperrt.");
    await user.click(button);
    expect(create).toHaveBeenLastCalledWith("/mnt/nas/sicherungen");
    await waitFor(() => expect(toasts().at(-1)).toEqual(["error", "Der Tresor ist gesperrt."]));
    expect(button).toBeEnabled();
  });

  it("opens the restore dialog at the stored folder; a restore closes the settings too", async () => {
    localStorage.setItem(backupDirStorageKey, "/mnt/nas/sicherungen");
    const { section, user } = openSection();
    await user.click(section.getByRole("button", { name: "Wiederherstellen…" }));
    expect(opened.restore?.startPath).toBe("/mnt/nas/sicherungen");

    act(() => opened.restore!.onRestored!());
    expect(useUiStore.getState().dialog).toBeNull();
    act(() => opened.restore!.onClose());
    expect(screen.queryByRole("dialog", { name: "Sicherung wiederherstellen" })).toBeNull();
  });
});
