import { describe, expect, it, vi } from "vitest";
import type { MenuEntry } from "../components/ui/menu";
import type { FileEntry } from "./fileEntry";
import { fileMenuEntries, type FileMenuActions, type FileMenuState } from "./fileMenu";
import type { FileSide } from "./fileSource";

function entry(path: string, isDir = false): FileEntry {
  const name = path.slice(path.lastIndexOf("/") + 1);
  return { name, path, isDir, isLink: false, size: 1, modified: null, permissions: null };
}

const spies = (): FileMenuActions => ({
  open: vi.fn(),
  send: vi.fn(),
  rename: vi.fn(),
  copyPaths: vi.fn(),
  remove: vi.fn(),
  newFolder: vi.fn(),
  refresh: vi.fn(),
});

// The menu as one line a row: labels with their shortcuts, "—" for a separator.
const shape = (menu: MenuEntry[]) =>
  menu.map((row) =>
    row.type === "item"
      ? `${row.label}${row.shortcut ? ` [${row.shortcut}]` : ""}`
      : row.type === "separator"
        ? "—"
        : row.label,
  );

const select = (menu: MenuEntry[], label: string) => {
  const row = menu.find((r) => r.type === "item" && r.label === label);
  if (row?.type !== "item") throw new Error(`no row ${label}`);
  row.onSelect!();
};

const state = (side: FileSide, selected: FileEntry[], inPlaces = false): FileMenuState => ({
  side,
  selected,
  inPlaces,
});

describe("fileMenuEntries", () => {
  it.each([
    {
      what: "one remote file",
      state: state("remote", [entry("/srv/a.txt")]),
      rows: [
        "Öffnen mit Standard-App [Enter]",
        "Herunterladen [F5]",
        "—",
        "Umbenennen [F2]",
        "Pfad kopieren",
        "—",
        "Löschen [Entf]",
        "—",
        "Neuer Ordner [F7]",
        "Aktualisieren [Strg+R]",
      ],
    },
    {
      what: "two local entries: no open, no rename",
      state: state("local", [entry("/home/u/a"), entry("/home/u/sub", true)]),
      rows: [
        "Hochladen [F5]",
        "—",
        "Pfad kopieren",
        "—",
        "In den Papierkorb [Entf]",
        "—",
        "Neuer Ordner [F7]",
        "Aktualisieren [Strg+R]",
      ],
    },
    {
      what: "a place: opening only",
      state: state("local", [entry("/home/u", true)], true),
      rows: ["Öffnen [Enter]", "Aktualisieren [Strg+R]"],
    },
    {
      what: "nothing selected in a folder",
      state: state("remote", []),
      rows: ["Neuer Ordner [F7]", "Aktualisieren [Strg+R]"],
    },
  ])("offers what applies to $what", ({ state, rows }) => {
    expect(shape(fileMenuEntries(state, spies()))).toEqual(rows);
  });

  it("acts on the entries it was built for", () => {
    const only = entry("/srv/sub", true);
    const actions = spies();
    const menu = fileMenuEntries(state("remote", [only]), actions);
    for (const label of ["Öffnen", "Herunterladen", "Umbenennen", "Löschen", "Neuer Ordner"])
      select(menu, label);
    expect(actions.open).toHaveBeenCalledWith(only);
    expect(actions.send).toHaveBeenCalledWith([only]);
    expect(actions.rename).toHaveBeenCalledWith("/srv/sub");
    expect(actions.remove).toHaveBeenCalledOnce();
    expect(actions.newFolder).toHaveBeenCalledOnce();
    expect(actions.copyPaths).not.toHaveBeenCalled();
    expect(actions.refresh).not.toHaveBeenCalled();
  });
});
