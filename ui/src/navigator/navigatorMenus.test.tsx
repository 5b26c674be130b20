import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppCommands } from "../commands/appCommands";
import type { MenuEntry } from "../components/ui/menu";
import { useSessionStore } from "../stores/sessionStore";
import { useUiStore } from "../stores/uiStore";
import { connection, resetStores, tenant } from "../testing/testInventory";
import { createMenuEntries, credentialMenuEntries, nodeMenuEntries } from "./navigatorMenus";

// One line per entry: "-" for a separator, "!" in front of a danger item, "[F2]" for its shortcut
// text, a submenu as its label and its item labels.
function outline(entries: readonly MenuEntry[]): string[] {
  return entries.map((entry) => {
    if (entry.type === "separator") return "-";
    if (entry.type === "label") return `# ${entry.label}`;
    if (entry.type === "submenu")
      return `${entry.label} > ${entry.items.map((i) => (i.type === "item" ? i.label : "?")).join(", ")}`;
    return `${entry.danger ? "!" : ""}${entry.label}${entry.shortcut ? ` [${entry.shortcut}]` : ""}`;
  });
}

function choose(entries: readonly MenuEntry[], path: string[]): void {
  const [label, ...rest] = path;
  const entry = entries.find((e) => e.type !== "separator" && "label" in e && e.label === label);
  if (!entry) throw new Error(`no entry ${label} in ${outline(entries).join(" | ")}`);
  if (entry.type === "submenu") return choose(entry.items, rest);
  if (entry.type !== "item") throw new Error(`${label} is no item`);
  expect(entry.disabled ?? false).toBe(false);
  entry.onSelect?.();
}

const newConnection =
  "Neue Verbindung > SSH…, SFTP…, Remotedesktop…, VNC…, Telnet…, Seriell…, Web…";

beforeEach(() =>
  resetStores({
    tenants: [tenant("t", { name: "Nordwerk" })],
    connections: [
      connection("c", "t", null, { name: "DC01", favorite: true }),
      connection("d", "t", null, { name: "Backup" }),
    ],
  }),
);
afterEach(() => vi.restoreAllMocks());

describe("navigator context menus", () => {
  it.each<[string, () => MenuEntry[], string[]]>([
    [
      "a connection without a session, a favourite",
      () => nodeMenuEntries({ kind: "connection", id: "c" }),
      [
        "Verbinden",
        "-",
        "Eigenschaften… [F2]",
        "Duplizieren",
        "Aus Favoriten entfernen",
        "-",
        newConnection,
        "Neuer Ordner…",
        "Neues Projekt…",
        "Neue Credentials (Projekt)…",
        "-",
        "!Löschen",
      ],
    ],
    [
      "a connection with a session, no favourite",
      () => {
        useSessionStore.getState().open(connection("d", "t", null, { name: "Backup" }));
        return nodeMenuEntries({ kind: "connection", id: "d" });
      },
      [
        "Neu verbinden",
        "Trennen",
        "-",
        "Eigenschaften… [F2]",
        "Duplizieren",
        "Zu Favoriten",
        "-",
        newConnection,
        "Neuer Ordner…",
        "Neues Projekt…",
        "Neue Credentials (Projekt)…",
        "-",
        "!Löschen",
      ],
    ],
    [
      "a project",
      () => nodeMenuEntries({ kind: "tenant", id: "t" }),
      [
        newConnection,
        "Neuer Ordner…",
        "Neues Projekt…",
        "Neue Credentials (Projekt)…",
        "-",
        "Credentials…",
        "Eigenschaften… [F2]",
        "-",
        "!Löschen",
      ],
    ],
    [
      "a folder, which has no credentials manager",
      () => nodeMenuEntries({ kind: "folder", id: "f" }),
      [
        newConnection,
        "Neuer Ordner…",
        "Neues Projekt…",
        "Neue Credentials (Projekt)…",
        "-",
        "Eigenschaften… [F2]",
        "-",
        "!Löschen",
      ],
    ],
    [
      "empty space",
      () => createMenuEntries(null),
      [newConnection, "Neuer Ordner…", "Neues Projekt…", "Neue Credentials (global)…"],
    ],
    [
      "a credential",
      () => credentialMenuEntries("k"),
      ["Bearbeiten…", "-", "Neue Credentials (global)…", "-", "!Löschen"],
    ],
  ])("for %s", (_, entries, expected) => {
    expect(outline(entries())).toEqual(expected);
  });

  it("runs each entry's command with the node it was opened on", () => {
    const calls: string[] = [];
    const spy = <K extends keyof typeof AppCommands>(name: K) =>
      vi
        .spyOn(AppCommands, name)
        // @ts-expect-error: every command is replaced by a recorder of its arguments.
        .mockImplementation((...args: unknown[]) => {
          calls.push(`${name} ${JSON.stringify(args)}`);
        });
    for (const name of [
      "connect",
      "reconnect",
      "disconnect",
      "edit",
      "duplicate",
      "toggleFavorite",
      "newConnection",
      "newFolder",
      "newTenant",
      "newCredential",
      "remove",
      "editCredential",
      "removeCredential",
    ] as const)
      spy(name);
    const c = { kind: "connection", id: "c" } as const;
    const folder = { kind: "folder", id: "f" } as const;
    choose(nodeMenuEntries(c), ["Verbinden"]);
    choose(nodeMenuEntries(c), ["Eigenschaften…"]);
    choose(nodeMenuEntries(c), ["Duplizieren"]);
    choose(nodeMenuEntries(c), ["Aus Favoriten entfernen"]);
    choose(nodeMenuEntries(c), ["Neue Verbindung", "Seriell…"]);
    choose(nodeMenuEntries(folder), ["Neuer Ordner…"]);
    choose(nodeMenuEntries(folder), ["Neue Credentials (Projekt)…"]);
    choose(nodeMenuEntries(folder), ["Löschen"]);
    choose(createMenuEntries(null), ["Neues Projekt…"]);
    choose(createMenuEntries(null), ["Neue Credentials (global)…"]);
    choose(credentialMenuEntries("k"), ["Bearbeiten…"]);
    choose(credentialMenuEntries("k"), ["Neue Credentials (global)…"]);
    choose(credentialMenuEntries("k"), ["Löschen"]);
    useSessionStore.getState().open(connection("c", "t", null, { name: "DC01" }));
    choose(nodeMenuEntries(c), ["Neu verbinden"]);
    choose(nodeMenuEntries(c), ["Trennen"]);
    expect(calls).toEqual([
      'connect ["c"]',
      `edit [${JSON.stringify(c)}]`,
      'duplicate ["c"]',
      'toggleFavorite ["c"]',
      `newConnection [${JSON.stringify(c)},"serial"]`,
      `newFolder [${JSON.stringify(folder)}]`,
      `newCredential [${JSON.stringify(folder)}]`,
      `remove [${JSON.stringify(folder)}]`,
      "newTenant []",
      "newCredential [null]",
      'editCredential ["k"]',
      "newCredential [null]",
      'removeCredential ["k"]',
      'reconnect ["c"]',
      'disconnect ["c"]',
    ]);
  });

  it("opens a project's credentials manager for that project", () => {
    const credentials = nodeMenuEntries({ kind: "tenant", id: "t" });
    choose(credentials, ["Credentials…"]);
    expect(useUiStore.getState().dialog).toMatchObject({ type: "credentials", tenantId: "t" });
  });
});
