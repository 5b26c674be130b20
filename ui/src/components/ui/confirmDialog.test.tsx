import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useToastStore } from "../../stores/toastStore";
import { useUiStore } from "../../stores/uiStore";
import type { ConfirmRecord } from "../../types/dialogs";
import { ConfirmDialog } from "./confirmDialog";

const uiInitial = useUiStore.getState();
const toastInitial = useToastStore.getState();

// As the dialog host does: the dialog shows while its record is open.
function Host() {
  const dialog = useUiStore((s) => s.dialog);
  return dialog?.type === "confirm" ? <ConfirmDialog record={dialog} /> : null;
}

function openConfirm(onConfirm: () => Promise<void>, danger = true) {
  const record: ConfirmRecord = {
    type: "confirm",
    title: "„<b>Server</b>“ löschen?",
    message: "Der Ordner und alles darin werden gelöscht.",
    confirmLabel: "Löschen",
    danger,
    onConfirm,
  };
  useUiStore.getState().openDialog(record);
  render(<Host />);
}

beforeEach(() => {
  useUiStore.setState(uiInitial, true);
  useToastStore.setState(toastInitial, true);
});

describe("ConfirmDialog", () => {
  it("shows title and message as text and focuses the confirm button", () => {
    openConfirm(async () => {});
    const dialog = screen.getByRole("dialog", { name: "„<b>Server</b>“ löschen?" });
    expect(dialog.querySelector("b")).toBeNull();
    expect(dialog).toHaveAccessibleDescription("Der Ordner und alles darin werden gelöscht.");
    expect(screen.getByRole("button", { name: "Löschen" })).toHaveFocus();
  });

  it("closes first, then runs the action", async () => {
    const seen: unknown[] = [];
    openConfirm(async () => {
      seen.push(useUiStore.getState().dialog);
    });
    await userEvent.keyboard("{Enter}");
    expect(seen).toEqual([null]);
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("shows a failing action as an error toast and leaves no dialog open", async () => {
    openConfirm(() => Promise.reject("Nicht gefunden: Ordner f1"));
    await userEvent.click(screen.getByRole("button", { name: "Löschen" }));
    await vi.waitFor(() =>
      expect(useToastStore.getState().toasts).toMatchObject([
        { kind: "error", message: "Nicht gefunden: Ordner f1" },
      ]),
    );
    expect(useUiStore.getState().dialog).toBeNull();
  });

  it.each([
    ["Abbrechen", async () => userEvent.click(screen.getByRole("button", { name: "Abbrechen" }))],
    ["Escape", async () => userEvent.keyboard("{Escape}")],
    [
      "the close button",
      async () => userEvent.click(screen.getByRole("button", { name: "Schließen" })),
    ],
  ])("closes on %s without running anything", async (_label, act) => {
    const onConfirm = vi.fn(async () => {});
    openConfirm(onConfirm, false);
    await act();
    expect(onConfirm).not.toHaveBeenCalled();
    expect(useUiStore.getState().dialog).toBeNull();
  });
});
