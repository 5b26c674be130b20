import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";
import { connection, folder, resetStores, tenant } from "../testing/testInventory";
import { useUiStore } from "../stores/uiStore";
import { CommandPalette } from "./CommandPalette";

const ui = () => useUiStore.getState();
const input = () => screen.getByPlaceholderText("Verbindung, Projekt oder Befehl suchen…");
const open = () => act(() => ui().setPaletteOpen(true));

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
    await user.keyboard("{Escape}");
    expect(ui().paletteOpen).toBe(false);
    open();
    expect(input()).toHaveValue("");
  });

  it("wraps around with the arrow keys", async () => {
    const user = userEvent.setup();
    render(<CommandPalette />);
    open();
    await user.type(input(), "verbindung");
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
});
