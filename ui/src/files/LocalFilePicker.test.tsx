import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useToastStore } from "../stores/toastStore";
import type { FileEntry } from "./fileEntry";

const bridge = vi.hoisted(() => ({
  invoke: vi.fn(async (_cmd: string, _args?: Record<string, unknown>): Promise<unknown> => null),
}));
vi.mock("../bridge/shell", () => ({ isDesktopApp: true, shell: undefined }));
vi.mock("../bridge/invokeCommand", () => ({ invokeCommand: bridge.invoke }));

const { LocalFilePicker } = await import("./LocalFilePicker");

function entry(path: string, isDir: boolean): FileEntry {
  const name = path.slice(path.lastIndexOf("/") + 1);
  return { name, path, isDir, isLink: false, size: 1, modified: null, permissions: null };
}

const folders: Record<string, FileEntry[]> = {
  "/home/u/Dokumente": [
    entry("/home/u/Dokumente/b.rtsz", false),
    entry("/home/u/Dokumente/notes.txt", false),
    entry("/home/u/Dokumente/Archiv10", true),
    entry("/home/u/Dokumente/a.rtsz", false),
    entry("/home/u/Dokumente/Archiv2", true),
  ],
  "/home/u/Dokumente/Archiv2": [],
  "/home/u": [entry("/home/u/Dokumente", true), entry("/home/u/.profile", false)],
};

beforeEach(() => {
  useToastStore.setState({ toasts: [] });
  bridge.invoke.mockReset();
  bridge.invoke.mockImplementation(async (cmd, args) => {
    if (cmd === "local_places")
      return {
        home: "/home/u",
        places: [
          { label: "Benutzerordner", path: "/home/u", kind: "home" },
          { label: "Dokumente", path: "/home/u/Dokumente", kind: "folder" },
          { label: "Laufwerk /:", path: "/", kind: "drive" },
        ],
      };
    const path = String(args?.path);
    if (cmd === "local_list" && path in folders) return folders[path];
    throw `Nicht gefunden: ${path}`;
  });
});

const rows = () => screen.queryAllByRole("option").map((row) => row.textContent);

describe("LocalFilePicker", () => {
  it("starts in Dokumente and shows folders first, then accepted files, by German numeric order", async () => {
    const onPick = vi.fn();
    render(<LocalFilePicker accept={(name) => name.endsWith(".rtsz")} onPick={onPick} />);
    await waitFor(() => expect(rows()).toEqual(["Archiv2", "Archiv10", "a.rtsz", "b.rtsz"]));
    expect(screen.getByLabelText("Pfad")).toHaveValue("/home/u/Dokumente");
    await userEvent.click(screen.getByText("b.rtsz"));
    expect(onPick).toHaveBeenCalledWith("/home/u/Dokumente/b.rtsz");
  });

  it("opens folders on double click, goes up to the places and names the empty folder", async () => {
    render(<LocalFilePicker mode="folder" onPick={() => {}} />);
    await waitFor(() => expect(rows()).toEqual(["Archiv2", "Archiv10"]));
    await userEvent.dblClick(screen.getByText("Archiv2"));
    expect(await screen.findByText("Keine Unterordner.")).toBeInTheDocument();
    await userEvent.click(screen.getByLabelText("Übergeordneter Ordner"));
    await userEvent.click(screen.getByLabelText("Übergeordneter Ordner"));
    await waitFor(() => expect(rows()).toEqual(["Dokumente"]));
    const address = screen.getByLabelText("Pfad");
    await userEvent.clear(address);
    await userEvent.type(address, "Dieser PC{Enter}");
    await waitFor(() => expect(rows()).toEqual(["Benutzerordner", "Dokumente", "Laufwerk /:"]));
    expect(screen.getByLabelText("Pfad")).toHaveValue("Dieser PC");
    expect(screen.getByLabelText("Übergeordneter Ordner")).toBeDisabled();
    expect(screen.getByRole("button", { name: "Diesen Ordner verwenden" })).toBeDisabled();
  });

  it("picks typed text that passes the test and falls back to the places on a failed listing", async () => {
    const onPick = vi.fn();
    render(
      <LocalFilePicker startPath="/gone" accept={(name) => name.endsWith(".db")} onPick={onPick} />,
    );
    await waitFor(() => expect(rows()).toEqual(["Benutzerordner", "Dokumente", "Laufwerk /:"]));
    expect(useToastStore.getState().toasts.map((t) => t.message)).toEqual([
      "Nicht gefunden: /gone",
    ]);
    const address = screen.getByLabelText("Pfad");
    await userEvent.clear(address);
    await userEvent.type(address, "/tmp/x.db{Enter}");
    expect(onPick).toHaveBeenCalledWith("/tmp/x.db");
  });

  it("uses the given folder and picks it in folder mode", async () => {
    const onPick = vi.fn();
    render(<LocalFilePicker mode="folder" startPath="/home/u/Dokumente/Archiv2" onPick={onPick} />);
    expect(await screen.findByText("Keine Unterordner.")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Diesen Ordner verwenden" }));
    expect(onPick).toHaveBeenCalledWith("/home/u/Dokumente/Archiv2");
  });
});
