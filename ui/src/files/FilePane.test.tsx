import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useUiStore } from "../stores/uiStore";
import { resetStores, toastTexts } from "../testing/testInventory";
import type { FileEntry, Place } from "./fileEntry";
import { FilePane } from "./FilePane";
import { localFileSource, remoteFileSource, type FileSource } from "./fileSource";

const bridge = vi.hoisted(() => ({
  invoke: vi.fn(async (_cmd: string, _args?: Record<string, unknown>): Promise<unknown> => null),
}));
vi.mock("../bridge/invokeCommand", () => ({ invokeCommand: bridge.invoke }));

function file(path: string, size: number, isDir = false): FileEntry {
  const name = path.slice(path.lastIndexOf("/") + 1);
  return { name, path, isDir, isLink: false, size, modified: null, permissions: "-rw-r--r--" };
}

const listing: Record<string, FileEntry[]> = {
  "/srv": [file("/srv/a.txt", 1536), file("/srv/b.bin", 2048), file("/srv/sub", 4096, true)],
  "/srv/sub": [],
};
const places: Place[] = [
  { label: "Benutzerordner", path: "/home/u", kind: "home" },
  { label: "Laufwerk /:", path: "/", kind: "drive" },
];

beforeEach(() => {
  resetStores();
  useUiStore.setState({ dialog: null });
  bridge.invoke.mockReset();
  bridge.invoke.mockImplementation(async (cmd, args) => {
    if (cmd === "sftp_list" || cmd === "local_list") return listing[String(args?.path)] ?? [];
    return null;
  });
});

function renderPane(source: FileSource, initialPath: string, onSendToOther = vi.fn()) {
  render(
    <FilePane
      source={source}
      initialPath={initialPath}
      title="Server"
      places={places}
      active
      onActivate={() => {}}
      onSendToOther={onSendToOther}
      onReceive={() => {}}
      onOpenFile={() => {}}
    />,
  );
  return { onSendToOther, list: () => screen.getByRole("listbox") };
}

const rowNames = () =>
  screen.queryAllByRole("option").map((r) => r.querySelector("span")?.textContent);

describe("FilePane", () => {
  it("lists folders first and sums the selected files in the status bar", async () => {
    const user = userEvent.setup();
    renderPane(remoteFileSource("s1"), "/srv");
    await waitFor(() => expect(rowNames()).toEqual(["sub", "a.txt", "b.bin"]));
    await user.click(screen.getByText("sub"));
    await user.keyboard("{Shift>}");
    await user.click(screen.getByText("b.bin"));
    await user.keyboard("{/Shift}");
    expect(screen.getByText(/3 Elemente/)).toBeInTheDocument();
    expect(screen.getByText("· 3 ausgewählt · 3,5 KB")).toBeInTheDocument();
    expect(screen.getByText("a.txt").closest("[role=option]")).toHaveAttribute(
      "title",
      "a.txt\n-rw-r--r--",
    );
  });

  it("asks before a permanent delete, naming folders, and deletes the selection", async () => {
    const user = userEvent.setup();
    renderPane(remoteFileSource("s1"), "/srv");
    await screen.findByText("sub");
    await user.click(screen.getByText("sub"));
    await user.keyboard("{Control>}");
    await user.click(screen.getByText("b.bin"));
    await user.keyboard("{/Control}");
    fireEvent.keyDown(screen.getByRole("listbox"), { key: "Delete" });
    const dialog = useUiStore.getState().dialog;
    expect(dialog).toMatchObject({
      type: "confirm",
      title: "Endgültig löschen?",
      message: "2 Elemente wird auf dem Server endgültig gelöscht – Ordner samt Inhalt.",
      confirmLabel: "Löschen",
      danger: true,
    });
    await act(async () => {
      if (dialog?.type === "confirm") await dialog.onConfirm();
    });
    expect(bridge.invoke).toHaveBeenCalledWith("sftp_delete", {
      sessionId: "s1",
      paths: ["/srv/sub", "/srv/b.bin"],
    });
  });

  it("does not rename, make folders or delete in the places view, but F5 still sends", async () => {
    const { onSendToOther, list } = renderPane(localFileSource(places), "");
    await waitFor(() => expect(rowNames()).toEqual(["Benutzerordner", "Laufwerk /:"]));
    await userEvent.click(screen.getByText("Benutzerordner"));
    for (const key of ["F2", "F7", "Delete"]) fireEvent.keyDown(list(), { key });
    expect(screen.queryByLabelText("Name")).toBeNull();
    expect(useUiStore.getState().dialog).toBeNull();
    expect(screen.getByLabelText("Neuer Ordner (F7)")).toBeDisabled();
    fireEvent.keyDown(list(), { key: "F5" });
    expect(onSendToOther).toHaveBeenCalledWith([expect.objectContaining({ path: "/home/u" })]);
  });

  it("renames only to a new, non-blank name and shows an empty folder", async () => {
    renderPane(remoteFileSource("s1"), "/srv");
    await screen.findByText("a.txt");
    await userEvent.click(screen.getByText("a.txt"));
    fireEvent.keyDown(screen.getByRole("listbox"), { key: "F2" });
    const name = screen.getByLabelText("Name") as HTMLInputElement;
    expect([name.selectionStart, name.selectionEnd]).toEqual([0, 1]);
    await userEvent.clear(name);
    await userEvent.type(name, "   {Enter}");
    fireEvent.keyDown(screen.getByRole("listbox"), { key: "F2" });
    await userEvent.type(screen.getByLabelText("Name"), "{Enter}");
    expect(bridge.invoke.mock.calls.map(([cmd]) => cmd)).not.toContain("sftp_rename");
    fireEvent.keyDown(screen.getByRole("listbox"), { key: "F2" });
    await userEvent.clear(screen.getByLabelText("Name"));
    await userEvent.type(screen.getByLabelText("Name"), "c.txt{Enter}");
    expect(bridge.invoke).toHaveBeenCalledWith("sftp_rename", {
      sessionId: "s1",
      from: "/srv/a.txt",
      to: "/srv/c.txt",
    });
    await userEvent.dblClick(screen.getByText("sub"));
    expect(await screen.findByText("Dieser Ordner ist leer.")).toBeInTheDocument();
  });

  // Typed into the pane of /srv; each would move a.txt elsewhere or onto another entry.
  it.each([
    ["../moved.txt", "„../moved.txt“ ist kein Name: Er darf keinen Schrägstrich („/“) enthalten."],
    ["sub/a.txt", "„sub/a.txt“ ist kein Name: Er darf keinen Schrägstrich („/“) enthalten."],
    ["..", "„..“ ist kein Name für einen Eintrag."],
    [".", "„.“ ist kein Name für einen Eintrag."],
    ["sub", "„sub“ ist ein Ordner und wird nicht ersetzt."],
  ])("refuses the name %s in the pane", async (typed, text) => {
    renderPane(remoteFileSource("s1"), "/srv");
    await screen.findByText("a.txt");
    await userEvent.click(screen.getByText("a.txt"));
    fireEvent.keyDown(screen.getByRole("listbox"), { key: "F2" });
    await userEvent.clear(screen.getByLabelText("Name"));
    await userEvent.type(screen.getByLabelText("Name"), `${typed}{Enter}`);
    expect(toastTexts()).toContain(`error: ${text}`);
    const commands = bridge.invoke.mock.calls.map(([cmd]) => cmd);
    expect(commands).not.toContain("sftp_rename");
    expect(commands).not.toContain("sftp_replace");
    expect(useUiStore.getState().dialog).toBeNull();
  });

  it.each([
    ["remote", () => remoteFileSource("s1"), "/srv", "sftp_replace", { sessionId: "s1" }],
    ["local", () => localFileSource(places), "/srv", "local_rename", {}],
  ] as const)(
    "asks before renaming onto an existing file in the %s pane",
    async (_side, makeSource, folder, command, extra) => {
      renderPane(makeSource(), folder);
      await screen.findByText("a.txt");
      await userEvent.click(screen.getByText("a.txt"));
      fireEvent.keyDown(screen.getByRole("listbox"), { key: "F2" });
      await userEvent.clear(screen.getByLabelText("Name"));
      await userEvent.type(screen.getByLabelText("Name"), "b.bin{Enter}");
      const dialog = useUiStore.getState().dialog;
      expect(dialog).toMatchObject({
        type: "confirm",
        title: "Ersetzen?",
        message: "„b.bin“ gibt es in diesem Ordner bereits. Die vorhandene Datei wird ersetzt.",
        confirmLabel: "Ersetzen",
        danger: true,
      });
      expect(bridge.invoke.mock.calls.map(([cmd]) => cmd)).not.toContain(command);
      await act(async () => {
        if (dialog?.type === "confirm") await dialog.onConfirm();
      });
      expect(bridge.invoke).toHaveBeenCalledWith(command, {
        ...extra,
        from: "/srv/a.txt",
        to: "/srv/b.bin",
      });
    },
  );
});
