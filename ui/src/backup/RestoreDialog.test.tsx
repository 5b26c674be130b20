import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { BackendApi, type BackupSummary } from "../bridge/backendApi";
import type { LocalFilePickerProps } from "../files/LocalFilePicker";
import { useSessionStore } from "../stores/sessionStore";
import { useToastStore } from "../stores/toastStore";
import { useVaultStore } from "../stores/vaultStore";
import type { Connection } from "../types/records";

// The picker is the file panes' own; here it offers two files and shows what it was given.
const picker = vi.hoisted(() => ({ props: null as LocalFilePickerProps | null }));
vi.mock("../files/LocalFilePicker", () => ({
  LocalFilePicker: (props: LocalFilePickerProps) => {
    picker.props = props;
    return (
      <div data-testid="picker" data-busy={String(props.busy ?? false)}>
        <button onClick={() => props.onPick("/home/u/Sicherungen/vantorel-2026-03-03_09-05.db")}>
          gut.db
        </button>
        <button onClick={() => props.onPick("/home/u/notiz.DB")}>notiz.DB</button>
      </div>
    );
  },
}));

const { RestoreDialog } = await import("./RestoreDialog");

const summary: BackupSummary = {
  tenants: 3,
  folders: 7,
  connections: 42,
  credentials: 5,
  modified: Date.UTC(2026, 2, 3, 9, 5),
};

const toasts = () => useToastStore.getState().toasts.map((t) => [t.kind, t.message]);

function connection(id: string): Connection {
  return { id, protocol: "ssh" } as Connection;
}

beforeEach(() => {
  vi.restoreAllMocks();
  picker.props = null;
  useToastStore.setState({ toasts: [] });
  useSessionStore.setState({ sessions: {}, order: [], recent: [] });
  useVaultStore.setState({
    initialized: true,
    unlocked: true,
    remembered: true,
    manuallyLocked: false,
  });
  vi.spyOn(BackendApi, "vaultStatus").mockResolvedValue({
    initialized: true,
    unlocked: false,
    remembered: false,
  });
});

function openDialog(props: { startPath?: string } = {}) {
  const onClose = vi.fn();
  const onRestored = vi.fn();
  render(<RestoreDialog onClose={onClose} onRestored={onRestored} {...props} />);
  return { onClose, onRestored, user: userEvent.setup({ delay: null }) };
}

const confirmButton = (name: string) => screen.getByRole("button", { name });

describe("RestoreDialog", () => {
  it("offers .db files from the start folder and stays on the picker when the file is refused", async () => {
    let refuse!: (reason: string) => void;
    vi.spyOn(BackendApi, "backupInspect").mockImplementation(
      () => new Promise((_resolve, reject) => (refuse = reject)),
    );
    const { user } = openDialog({ startPath: "/mnt/nas/sicherungen" });
    expect(screen.getByText("Olvande-Sicherung (.db) auswählen.")).toBeInTheDocument();
    const props = picker.props!;
    expect(props.startPath).toBe("/mnt/nas/sicherungen");
    expect(props.emptyText).toBe("Keine Sicherungen (.db) in diesem Ordner.");
    expect(["a.db", "A.DB", "x.Db", "a.db.txt", "adb", "a.sqlite"].map(props.accept!)).toEqual([
      true,
      true,
      true,
      false,
      false,
      false,
    ]);
    expect(confirmButton("Aktuelle Daten ersetzen")).toBeDisabled();

    await user.click(screen.getByText("notiz.DB"));
    expect(screen.getByTestId("picker")).toHaveAttribute("data-busy", "true");
    await act(async () => refuse("Die Datei ist keine Olvande-Sicherung."));
    expect(toasts()).toEqual([["error", "Die Datei ist keine Olvande-Sicherung."]]);
    expect(screen.getByTestId("picker")).toHaveAttribute("data-busy", "false");
    expect(confirmButton("Aktuelle Daten ersetzen")).toBeDisabled();
  });

  it("replaces the data of a set-up vault after closing every session, and names the safety copy", async () => {
    vi.spyOn(BackendApi, "backupInspect").mockResolvedValue(summary);
    const sessions = useSessionStore.getState();
    sessions.open(connection("c1"));
    sessions.open(connection("c2"));
    const restore = vi.spyOn(BackendApi, "backupRestore").mockImplementation(async () => {
      // Every session is gone before the restore starts.
      expect(Object.keys(useSessionStore.getState().sessions)).toEqual([]);
      return "/home/u/.local/share/com.vantorel.app/vantorel-vor-wiederherstellung-2026-03-03_09-05.db";
    });
    const { user, onClose, onRestored } = openDialog();

    await user.click(screen.getByText("gut.db"));
    expect(
      await screen.findByText("/home/u/Sicherungen/vantorel-2026-03-03_09-05.db"),
    ).toBeInTheDocument();
    for (const [count, label] of [
      ["3", "Projekte"],
      ["7", "Ordner"],
      ["42", "Verbindungen"],
      ["5", "Credentials"],
    ])
      expect(screen.getByText(label).previousSibling).toHaveTextContent(count);
    expect(
      screen.getByText(`Stand: ${new Date(summary.modified!).toLocaleString("de-DE")}`),
    ).toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Die aktuellen Daten werden ersetzt – vorher legt Olvande automatisch eine Kopie im Datenordner an. Danach mit dem Master-Passwort der Sicherung entsperren; die Desktop-Anmeldung muss in den Einstellungen neu eingeschaltet werden.",
    );

    await user.click(confirmButton("Aktuelle Daten ersetzen"));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(restore).toHaveBeenCalledWith("/home/u/Sicherungen/vantorel-2026-03-03_09-05.db");
    expect(onRestored).toHaveBeenCalled();
    expect(useVaultStore.getState()).toMatchObject({ manuallyLocked: true, unlocked: false });
    expect(toasts()).toEqual([
      [
        "success",
        "Wiederhergestellt. Bisherige Daten gesichert unter /home/u/.local/share/com.vantorel.app/vantorel-vor-wiederherstellung-2026-03-03_09-05.db. Bitte mit dem Master-Passwort der Sicherung entsperren.",
      ],
    ]);
  });

  it.each([[""], [null]])(
    "restores on a fresh installation without a warning, and a reply %j names no copy",
    async (reply) => {
      useVaultStore.setState({ initialized: false, unlocked: false, remembered: false });
      vi.spyOn(BackendApi, "backupInspect").mockResolvedValue({ ...summary, modified: null });
      vi.spyOn(BackendApi, "backupRestore").mockResolvedValue(reply);
      const { user, onClose } = openDialog();
      await user.click(screen.getByText("gut.db"));
      await screen.findByText("Projekte");
      expect(screen.queryByRole("alert")).toBeNull();
      expect(screen.queryByText(/^Stand:/)).toBeNull();
      expect(screen.queryByRole("button", { name: "Aktuelle Daten ersetzen" })).toBeNull();

      await user.click(confirmButton("Wiederherstellen"));
      await waitFor(() => expect(onClose).toHaveBeenCalled());
      expect(toasts()).toEqual([
        ["success", "Wiederhergestellt. Bitte mit dem Master-Passwort der Sicherung entsperren."],
      ]);
    },
  );

  it("keeps the summary open after a failed restore, with the sessions closed all the same", async () => {
    vi.spyOn(BackendApi, "backupInspect").mockResolvedValue(summary);
    vi.spyOn(BackendApi, "backupRestore").mockRejectedValue("Der Tresor ist gesperrt.");
    useSessionStore.getState().open(connection("c1"));
    const { user, onClose, onRestored } = openDialog();
    await user.click(screen.getByText("gut.db"));
    await screen.findByText("Projekte");

    await user.click(confirmButton("Aktuelle Daten ersetzen"));
    await waitFor(() => expect(toasts()).toEqual([["error", "Der Tresor ist gesperrt."]]));
    expect(useSessionStore.getState().sessions).toEqual({});
    expect(onClose).not.toHaveBeenCalled();
    expect(onRestored).not.toHaveBeenCalled();
    expect(useVaultStore.getState().manuallyLocked).toBe(false);
    expect(confirmButton("Aktuelle Daten ersetzen")).toBeEnabled();

    // Another file: back to the picker, nothing chosen.
    await user.click(screen.getByRole("button", { name: "Andere Datei wählen" }));
    expect(screen.getByTestId("picker")).toBeInTheDocument();
    expect(confirmButton("Aktuelle Daten ersetzen")).toBeDisabled();
    await user.click(screen.getByRole("button", { name: "Abbrechen" }));
    expect(onClose).toHaveBeenCalled();
  });
});
