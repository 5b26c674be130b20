import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";
import { connection, folder, resetStores, tenant } from "../testing/testInventory";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import { Navigator } from "../navigator/Navigator";
import { CommandPalette } from "./CommandPalette";

const ui = () => useUiStore.getState();
const input = () => screen.getByPlaceholderText("Verbindung, Projekt oder Befehl suchen…");
const open = () => act(() => ui().setPaletteOpen(true));
const highlighted = () => screen.getByRole("option", { selected: true });

beforeEach(() =>
  resetStores({
    tenants: [tenant("t", { name: "Nordwerk" })],
    folders: [folder("f", "t", null, { name: "Server" })],
    connections: [
      connection("a", "t", "f", { name: "Alpha", protocol: "vnc" }),
      connection("b", "t", null, { name: "Beta", protocol: "vnc" }),
    ],
  }),
);

describe("CommandPalette", () => {
  it("opens with the focus in its input and highlights the first match of every query", async () => {
    const user = userEvent.setup();
    render(<CommandPalette />);
    open();
    expect(screen.getByRole("dialog", { name: "Suchen & Befehle" })).toBeInTheDocument();
    expect(input()).toHaveFocus();
    await user.type(input(), "beta");
    expect(screen.getByRole("option", { name: /Beta/ })).toHaveAttribute("aria-selected", "true");
    await user.clear(input());
    await user.type(input(), "qqq");
    expect(screen.getByText("Nichts gefunden.")).toBeInTheDocument();
  });

  it("runs the highlighted item on Enter, closes, and shows the same query next time", async () => {
    const user = userEvent.setup();
    render(<CommandPalette />);
    open();
    await user.type(input(), "alp");
    await user.keyboard("{Enter}");
    expect(ui().paletteOpen).toBe(false);
    expect(ui().selected).toEqual({ kind: "connection", id: "a" });
    open();
    expect(input()).toHaveValue("alp");
    // The kept query is selected: what is typed replaces it, and Enter runs its first match.
    expect(input()).toHaveFocus();
    await user.keyboard("beta{Enter}");
    expect(ui().selected).toEqual({ kind: "connection", id: "b" });
    open();
    expect(input()).toHaveValue("beta");
    await user.keyboard("{Escape}");
    expect(ui().paletteOpen).toBe(false);
    open();
    expect(input()).toHaveValue("");
  });

  it("wraps around with the arrow keys", async () => {
    const user = userEvent.setup();
    render(<CommandPalette />);
    open();
    await user.type(input(), "new-connection");
    await user.keyboard("{ArrowUp}");
    expect(screen.getByRole("option", { name: "Neue Web-Verbindung…" })).toHaveAttribute(
      "aria-selected",
      "true",
    );
    await user.keyboard("{ArrowDown}");
    expect(screen.getByRole("option", { name: "Neue SSH-Verbindung…" })).toHaveAttribute(
      "aria-selected",
      "true",
    );
  });

  it("proposes the selected folder as the place of a new connection", async () => {
    const user = userEvent.setup();
    ui().select({ kind: "folder", id: "f" });
    render(<CommandPalette />);
    open();
    await user.click(await screen.findByRole("option", { name: "Neue SSH-Verbindung…" }));
    expect(ui().dialog).toEqual({
      type: "connection",
      id: null,
      draft: { tenantId: "t", folderId: "f", protocol: "ssh", port: 22 },
    });
  });

  it.each([
    ["ArrowUp wraps to the last item", "{ArrowUp}", "Hilfe öffnen"],
    ["End goes to the last item", "{End}", "Hilfe öffnen"],
    ["Home after End goes back to the first", "{End}{Home}", "Alpha"],
    ["ArrowDown after the last wraps to the first", "{End}{ArrowDown}", "Alpha"],
    ["Meta+ArrowDown goes to the last", "{Meta>}{ArrowDown}{/Meta}", "Hilfe öffnen"],
    ["Meta+ArrowUp goes to the first", "{End}{Meta>}{ArrowUp}{/Meta}", "Alpha"],
    ["Alt+ArrowDown goes to the next group", "{Alt>}{ArrowDown}{/Alt}", "Nordwerk"],
    [
      "Alt+ArrowDown twice, to the commands",
      "{Alt>}{ArrowDown}{ArrowDown}{/Alt}",
      "Neue SSH-Verbindung…",
    ],
    ["Alt+ArrowDown in the last group wraps", "{End}{Alt>}{ArrowDown}{/Alt}", "Alpha"],
    ["Alt+ArrowUp goes to the previous group", "{End}{Alt>}{ArrowUp}{/Alt}", "Nordwerk"],
    [
      "Alt+ArrowUp in the first group wraps",
      "{ArrowDown}{Alt>}{ArrowUp}{/Alt}",
      "Neue SSH-Verbindung…",
    ],
    ["Ctrl+N and Ctrl+J move down", "{Control>}nj{/Control}", "Nordwerk"],
    ["Ctrl+P moves up", "{Control>}p{/Control}", "Hilfe öffnen"],
    ["Ctrl+K moves up", "{ArrowDown}{Control>}k{/Control}", "Alpha"],
  ])("%s", async (_label, keys, label) => {
    const user = userEvent.setup();
    render(<CommandPalette />);
    open();
    await user.keyboard(keys);
    expect(highlighted()).toHaveTextContent(label);
    expect(input()).toHaveAttribute("aria-activedescendant", highlighted().id);
  });

  it("mounts only the items in view of a large inventory and still reaches its last item", async () => {
    const user = userEvent.setup();
    useTreeStore.setState({
      connections: Array.from({ length: 5000 }, (_, i) =>
        connection(`c${i}`, "t", null, { name: `Server ${i}` }),
      ),
    });
    render(<CommandPalette />);
    open();
    expect(screen.getAllByRole("option").length).toBeLessThan(40);
    await user.keyboard("{End}");
    expect(highlighted()).toHaveTextContent("Hilfe öffnen");
    expect(screen.getAllByRole("option").length).toBeLessThan(40);
    await user.type(input(), "server 4999");
    expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual([
      "Server 4999Nordwerk",
    ]);
    await user.keyboard("{Enter}");
    expect(ui().selected).toEqual({ kind: "connection", id: "c4999" });
  });

  it("gives the focus back to the element it was opened from after Escape", async () => {
    const user = userEvent.setup();
    render(
      <>
        <button type="button">Sitzung</button>
        <CommandPalette />
      </>,
    );
    screen.getByRole("button", { name: "Sitzung" }).focus();
    open();
    await user.keyboard("{Escape}");
    await waitFor(() => expect(screen.getByRole("button", { name: "Sitzung" })).toHaveFocus());
  });

  it("gives the focus to the navigator's selected row when it was opened from the navigator", async () => {
    const user = userEvent.setup();
    render(
      <>
        <Navigator />
        <CommandPalette />
      </>,
    );
    screen.getByRole("tree").focus();
    open();
    await user.type(input(), "folder");
    await user.keyboard("{Enter}");
    expect(ui().selected).toEqual({ kind: "folder", id: "f" });
    await waitFor(() => expect(document.activeElement).toHaveAttribute("data-row-key", "tree:f"));

    open();
    await user.keyboard("{Escape}");
    await waitFor(() => expect(document.activeElement).toHaveAttribute("data-row-key", "tree:f"));
  });
});
