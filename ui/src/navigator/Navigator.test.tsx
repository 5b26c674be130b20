import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BackendApi } from "../bridge/backendApi";
import { connection, credential, folder, resetStores, tenant } from "../testing/testInventory";
import { useSessionStore } from "../stores/sessionStore";
import { useUiStore } from "../stores/uiStore";
import type { Connection } from "../types/records";
import { Navigator } from "./Navigator";

const ui = () => useUiStore.getState();
const row = (name: string) =>
  screen.getAllByRole("treeitem").find((r) => r.textContent?.startsWith(name)) as HTMLElement;

beforeEach(() =>
  resetStores({
    tenants: [tenant("t", { name: "Nordwerk" }), tenant("u", { name: "Lindenhof", sort: 1 })],
    folders: [folder("f", "t", null, { name: "Server" }), folder("g", "t", null, { name: "Netz" })],
    connections: [
      connection("c", "t", "f", { name: "DC01", favorite: true }),
      connection("d", "t", null, { name: "Backup", protocol: "vnc" }),
    ],
    credentials: [credential("k", { tenantId: "t", name: "Domäne" })],
  }),
);
afterEach(() => vi.restoreAllMocks());

describe("Navigator", () => {
  it("offers the first project when there is none", async () => {
    resetStores({});
    render(<Navigator />);
    expect(screen.getByText("Noch keine Projekte angelegt.")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Erstes Projekt anlegen" }));
    expect(ui().dialog).toEqual({ type: "tenant", id: null });
  });

  it("shows only search results while filtering, and Escape clears the filter", async () => {
    const user = userEvent.setup();
    render(<Navigator />);
    await user.type(screen.getByPlaceholderText("Filtern…"), "dc0");
    expect(screen.getByText("Suchergebnisse")).toBeInTheDocument();
    expect(screen.queryByText("Projekte")).not.toBeInTheDocument();
    expect(screen.getAllByRole("treeitem").map((r) => r.textContent)).toEqual([
      "DC01Nordwerk / Server",
    ]);
    await user.keyboard("{Escape}");
    expect(ui().filter).toBe("");
    expect(screen.getByText("Projekte")).toBeInTheDocument();
  });

  it("marks a selected connected favourite in every section that lists it", () => {
    useSessionStore.getState().open(connection("c", "t", "f", { name: "DC01" }));
    ui().select({ kind: "connection", id: "c" });
    ui().toggleExpanded("f", true);
    render(<Navigator />);
    const marked = screen.getAllByRole("treeitem", { selected: true });
    expect(marked.map((r) => r.getAttribute("data-row-key"))).toEqual([
      "active:c",
      "favorites:c",
      "tree:c",
    ]);
  });

  it("collapses a project whose state was never stored on the first chevron click, without selecting it", () => {
    render(<Navigator />);
    const project = row("Nordwerk");
    expect(project).toHaveAttribute("aria-expanded", "true");
    fireEvent.click(project.querySelector("svg")?.parentElement as HTMLElement);
    expect(ui().expanded).toEqual({ t: false });
    expect(ui().selected).toBeNull();
  });

  it("walks the rows with the keyboard", async () => {
    const user = userEvent.setup();
    render(<Navigator />);
    screen.getByRole("tree").focus();
    await user.keyboard("{ArrowUp}");
    expect(ui().selected).toEqual({ kind: "connection", id: "c" });
    await user.keyboard("{ArrowDown}");
    expect(ui().selected).toEqual({ kind: "tenant", id: "t" });
    await user.keyboard("{F2}");
    expect(ui().dialog).toEqual({ type: "tenant", id: "t" });
    ui().closeDialog();
    // Down to the credentials group: Delete does nothing, Enter opens it, then Delete on the credential asks.
    await user.keyboard("{ArrowDown}{Delete}");
    expect(ui().dialog).toBeNull();
    await user.keyboard("{Enter}{ArrowDown}{Delete}");
    expect(ui().dialog).toMatchObject({ type: "confirm", title: "Credentials löschen?" });
    ui().closeDialog();
    // "Netz" is empty, so ArrowRight moves on to "Server" and then opens it.
    await user.keyboard("{ArrowDown}{ArrowRight}");
    expect(ui().selected).toEqual({ kind: "folder", id: "f" });
    await user.keyboard("{ArrowRight}");
    expect(ui().expanded).toEqual({ "creds:t": true, f: true });
  });

  it("connects on Enter and on a double click, and disconnects a session on a double click", async () => {
    const user = userEvent.setup();
    render(<Navigator />);
    await user.dblClick(row("Backup"));
    expect(useSessionStore.getState().order).toEqual(["d"]);
    await user.dblClick(
      screen
        .getAllByRole("treeitem")
        .find((r) => r.getAttribute("data-row-key") === "tree:d") as HTMLElement,
    );
    expect(useSessionStore.getState().order).toEqual([]);
  });
});

describe("keyboard focus", () => {
  const keyOf = (el: Element | null) => el?.getAttribute("data-row-key");

  it("takes the focus on the selected row when asked, and only while it is shown", () => {
    ui().select({ kind: "connection", id: "d" });
    render(<Navigator />);
    act(() => ui().focusNavigator());
    expect(keyOf(document.activeElement)).toBe("tree:d");
    expect(ui().navigatorFocus).toBeNull();
    // Tab reaches the list through that row alone.
    expect(document.activeElement).toHaveAttribute("tabindex", "0");
    expect(screen.getByRole("tree")).toHaveAttribute("tabindex", "-1");

    act(() => ui().setSidebarVisible(false));
    ui().focusNavigator();
    expect(ui().navigatorFocus).toBeNull();
  });

  it("takes the focus on the list itself when the selection has no row", () => {
    // DC01 lies in a collapsed folder and is no favourite.
    resetStores({
      tenants: [tenant("t", { name: "Nordwerk" })],
      folders: [folder("f", "t", null, { name: "Server" })],
      connections: [connection("c", "t", "f", { name: "DC01" })],
    });
    ui().select({ kind: "connection", id: "c" });
    render(<Navigator />);
    act(() => ui().focusNavigator());
    expect(document.activeElement).toBe(screen.getByRole("tree"));
  });

  it("moves from the filter into the results with ArrowDown, where Enter connects", async () => {
    const user = userEvent.setup();
    render(<Navigator />);
    await user.type(screen.getByPlaceholderText("Filtern…"), "backup");
    await user.keyboard("{ArrowDown}");
    expect(keyOf(document.activeElement)).toBe("search:d");
    expect(ui().selected).toEqual({ kind: "connection", id: "d" });
    await user.keyboard("{Enter}");
    expect(useSessionStore.getState().order).toEqual(["d"]);
  });

  it("shows the results of a new filter from the top", async () => {
    const user = userEvent.setup();
    render(<Navigator />);
    const list = screen.getByRole("tree");
    list.scrollTop = 400;
    fireEvent.scroll(list);
    await user.type(screen.getByPlaceholderText("Filtern…"), "d");
    expect(list.scrollTop).toBe(0);
  });
});

describe("dragging rows", () => {
  function stubPointerTarget(target: () => Element | null) {
    Object.defineProperty(document, "elementFromPoint", { configurable: true, value: target });
  }
  const press = (el: Element, x: number, y: number) =>
    fireEvent.pointerDown(el, { button: 0, clientX: x, clientY: y });
  const move = (x: number, y: number) =>
    act(() => void window.dispatchEvent(new MouseEvent("pointermove", { clientX: x, clientY: y })));
  const release = (x: number, y: number) =>
    act(() => void window.dispatchEvent(new MouseEvent("pointerup", { clientX: x, clientY: y })));

  it("treats a press that moves 4 px as a click", () => {
    const save = vi.spyOn(BackendApi, "connectionSave");
    render(<Navigator />);
    const source = row("Backup");
    stubPointerTarget(() => row("Netz"));
    press(source, 10, 10);
    move(14, 10);
    release(14, 10);
    fireEvent.click(source);
    expect(document.querySelector("[data-drop-over]")).toBeNull();
    expect(save).not.toHaveBeenCalled();
    expect(ui().selected).toEqual({ kind: "connection", id: "d" });
  });

  it("drops a connection onto a folder, highlighting it on the way and swallowing the click", async () => {
    const save = vi
      .spyOn(BackendApi, "connectionSave")
      .mockImplementation(async (c: Connection) => c);
    render(<Navigator />);
    const source = row("Backup");
    stubPointerTarget(() => row("Netz").querySelector("span:last-child"));
    press(source, 10, 10);
    move(30, 40);
    expect(row("Netz")).toHaveAttribute("data-drop-over");
    expect(document.body).toHaveTextContent("Backup");
    release(30, 40);
    fireEvent.click(row("Netz"));
    await vi.waitFor(() =>
      expect(save).toHaveBeenCalledWith(expect.objectContaining({ id: "d", folderId: "g" })),
    );
    expect(ui().selected).toBeNull();
    expect(document.querySelector("[data-drop-over]")).toBeNull();
  });

  it("cancels on Escape and drops nothing onto a project's own row", () => {
    const save = vi.spyOn(BackendApi, "folderSave");
    render(<Navigator />);
    stubPointerTarget(() => row("Netz"));
    press(row("Netz"), 0, 0);
    move(20, 20);
    expect(row("Netz")).not.toHaveAttribute("data-drop-over");
    stubPointerTarget(() => row("Lindenhof"));
    move(20, 60);
    expect(
      within(screen.getByRole("tree")).getByText("Lindenhof").closest("[role=treeitem]"),
    ).toHaveAttribute("data-drop-over");
    fireEvent.keyDown(window, { key: "Escape" });
    release(20, 60);
    expect(save).not.toHaveBeenCalled();
  });
});
