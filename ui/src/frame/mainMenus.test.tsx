import { afterEach, describe, expect, it, vi } from "vitest";
import { AppCommands } from "../commands/appCommands";
import type { MenuBarMenu, MenuEntry } from "../components/ui/menu";
import type { NodeRef } from "../types/records";
import { mainMenus, type MenuContext } from "./mainMenus";

afterEach(() => vi.restoreAllMocks());

const item = (menus: MenuBarMenu[], menu: string, label: string) => {
  const entry = menus
    .find((m) => m.label === menu)
    ?.entries.find(
      (e): e is Extract<MenuEntry, { type: "item" }> => e.type === "item" && e.label === label,
    );
  if (!entry) throw new Error(`no ${menu} → ${label}`);
  return entry;
};

// The labels of every disabled item, menu by menu.
function disabledItems(context: MenuContext): string[] {
  return mainMenus(context).flatMap((menu) =>
    menu.entries
      .filter((e) => e.type === "item" && e.disabled)
      .map((e) => `${menu.label} → ${e.type === "item" ? e.label : ""}`),
  );
}

const connection: NodeRef = { kind: "connection", id: "c" };
const folder: NodeRef = { kind: "folder", id: "f" };

describe("main menus", () => {
  it.each<[string, MenuContext, string[]]>([
    [
      "nothing selected, no sessions",
      { selected: null, selectedHasSession: false, sessionsOpen: false },
      [
        "Bearbeiten → Eigenschaften…",
        "Bearbeiten → Duplizieren",
        "Bearbeiten → Favorit umschalten",
        "Bearbeiten → Löschen",
        "Verbindung → Verbinden",
        "Verbindung → Neu verbinden",
        "Verbindung → Trennen",
        "Verbindung → Nächster Tab",
        "Verbindung → Vorheriger Tab",
        "Verbindung → Alle Sitzungen trennen",
      ],
    ],
    [
      "a folder selected while another connection has a session",
      { selected: folder, selectedHasSession: false, sessionsOpen: true },
      [
        "Bearbeiten → Duplizieren",
        "Bearbeiten → Favorit umschalten",
        "Verbindung → Verbinden",
        "Verbindung → Neu verbinden",
        "Verbindung → Trennen",
      ],
    ],
    [
      "a connection without a session selected",
      { selected: connection, selectedHasSession: false, sessionsOpen: false },
      [
        "Verbindung → Neu verbinden",
        "Verbindung → Trennen",
        "Verbindung → Nächster Tab",
        "Verbindung → Vorheriger Tab",
        "Verbindung → Alle Sitzungen trennen",
      ],
    ],
    [
      "a connection with its session selected",
      { selected: connection, selectedHasSession: true, sessionsOpen: true },
      ["Verbindung → Verbinden"],
    ],
  ])("with %s disables only what cannot act", (_, context, disabled) => {
    expect(disabledItems(context)).toEqual(disabled);
  });

  it("acts on the selected connection", () => {
    const calls: string[] = [];
    for (const name of [
      "connect",
      "reconnect",
      "disconnect",
      "duplicate",
      "toggleFavorite",
    ] as const)
      vi.spyOn(AppCommands, name).mockImplementation(((id: string) => {
        calls.push(`${name} ${id}`);
      }) as never);
    vi.spyOn(AppCommands, "switchSession").mockImplementation((step: number) => {
      calls.push(`switchSession ${step}`);
    });
    const menus = mainMenus({ selected: connection, selectedHasSession: true, sessionsOpen: true });
    for (const [menu, label] of [
      ["Verbindung", "Verbinden"],
      ["Verbindung", "Neu verbinden"],
      ["Verbindung", "Trennen"],
      ["Verbindung", "Nächster Tab"],
      ["Verbindung", "Vorheriger Tab"],
      ["Bearbeiten", "Duplizieren"],
      ["Bearbeiten", "Favorit umschalten"],
    ] as const)
      item(menus, menu, label).onSelect?.();
    expect(calls).toEqual([
      "connect c",
      "reconnect c",
      "disconnect c",
      "switchSession 1",
      "switchSession -1",
      "duplicate c",
      "toggleFavorite c",
    ]);
  });

  it("shows the shortcut texts of the keys the frame takes", () => {
    const menus = mainMenus({ selected: null, selectedHasSession: false, sessionsOpen: false });
    const shortcuts = menus.flatMap((menu) =>
      menu.entries.flatMap((e) =>
        e.type === "item" && e.shortcut ? [`${e.label} ${e.shortcut}`] : [],
      ),
    );
    expect(shortcuts).toEqual([
      "Neuer Ordner… Strg+Umschalt+N",
      "Tresor sperren Strg+L",
      "Beenden Alt+F4",
      "Eigenschaften… F2",
      "Duplizieren Strg+D",
      "Löschen Entf",
      "Navigator ein-/ausblenden Strg+B",
      "Suchen & Befehle Strg+K",
      "Vollbild F11",
      "Verbinden Enter",
      "Trennen Strg+Umschalt+W",
      "Nächster Tab Strg+Tab",
      "Vorheriger Tab Strg+Umschalt+Tab",
      "Einstellungen… Strg+,",
      "Hilfe F1",
    ]);
    expect(menus[0].entries[0]).toMatchObject({
      type: "submenu",
      label: "Neue Verbindung (Strg+N)",
    });
  });
});
