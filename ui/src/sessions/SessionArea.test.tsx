import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { lazy, useEffect } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { AppCommands } from "../commands/appCommands";
import { connection, credential, folder, resetStores, tenant } from "../testing/testInventory";
import { useSessionStore } from "../stores/sessionStore";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import { SessionArea } from "./SessionArea";
import type { SessionViewProps } from "./sessionViewProps";

// A stand-in protocol view that logs its life and reports like a real one.
const life: string[] = [];
function TestView({ session, connection: c, visible }: SessionViewProps) {
  useEffect(() => {
    life.push(`mount ${session.id}`);
    return () => void life.push(`unmount ${session.id}`);
  }, [session.id]);
  return (
    <div data-testid={`view-${c.id}`} data-visible={String(visible)}>
      <button onClick={() => useSessionStore.getState().setState(c.id, "connected")}>melden</button>
    </div>
  );
}

vi.mock("./sessionViews", () => ({
  sessionViews: {
    ssh: lazy(async () => ({ default: TestView })),
    vnc: lazy(async () => ({ default: TestView })),
  },
}));

const sessions = () => useSessionStore.getState();
const ui = () => useUiStore.getState();
const tab = (name: string) => screen.getByRole("tab", { name: new RegExp(name) });

beforeEach(() => {
  life.length = 0;
  resetStores({
    tenants: [tenant("t", { name: "Nordwerk" })],
    folders: [folder("f", "t", null, { name: "Server" })],
    connections: [
      connection("a", "t", "f", { name: "Alpha", credentialId: "k" }),
      connection("b", "t", null, { name: "Beta", credentialId: "k" }),
      connection("c", "t", null, { name: "Gamma", credentialId: "k" }),
      connection("v", "t", null, { name: "Kasse", protocol: "vnc" }),
      connection("s", "t", null, { name: "Konsole", protocol: "serial", host: "COM3" }),
    ],
    credentials: [credential("k")],
  });
});

async function openAll(...ids: string[]) {
  for (const id of ids) act(() => AppCommands.connect(id));
  await screen.findAllByTestId(/^view-/);
}

describe("SessionArea", () => {
  it("mounts one view per session, keeps hidden ones mounted and shows only the selected one", async () => {
    render(<SessionArea />);
    await openAll("a", "b");
    expect(screen.getByTestId("view-a")).toHaveAttribute("data-visible", "false");
    expect(screen.getByTestId("view-b")).toHaveAttribute("data-visible", "true");
    act(() => ui().select({ kind: "tenant", id: "t" }));
    expect(screen.getByTestId("view-a")).toHaveAttribute("data-visible", "false");
    expect(screen.getByTestId("view-b")).toHaveAttribute("data-visible", "false");
    expect(screen.getByText("Projekt · 5 Verbindungen")).toBeInTheDocument();
    expect(life).toEqual([
      `mount ${sessions().sessions.a.id}`,
      `mount ${sessions().sessions.b.id}`,
    ]);
  });

  it("covers a connecting view, uncovers it once connected and offers a new start after a failure", async () => {
    const user = userEvent.setup();
    render(<SessionArea />);
    await openAll("a");
    expect(screen.getByText("Verbindung zu a.example…")).toBeInTheDocument();
    await user.click(within(screen.getByTestId("view-a")).getByRole("button", { name: "melden" }));
    expect(screen.queryByText("Verbindung zu a.example…")).not.toBeInTheDocument();
    const first = sessions().sessions.a.id;
    act(() => sessions().setState("a", "error", "Zugriff verweigert"));
    expect(screen.getByText("Verbindung fehlgeschlagen")).toBeInTheDocument();
    expect(screen.getByText("Zugriff verweigert")).toBeInTheDocument();
    const card = within(screen.getByText("Verbindung fehlgeschlagen").parentElement as HTMLElement);
    await user.click(card.getByRole("button", { name: "Anmeldedaten…" }));
    expect(ui().dialog).toEqual({
      type: "login",
      connectionId: "a",
      message: "Zugriff verweigert",
    });
    await user.click(card.getByRole("button", { name: "Neu verbinden" }));
    await screen.findByTestId("view-a");
    // A new record means a new view and a new back-end session.
    expect(life).toEqual([
      `mount ${first}`,
      `unmount ${first}`,
      `mount ${sessions().sessions.a.id}`,
    ]);
  });

  it("asks for the key passphrase by itself when the error says it is missing or wrong", async () => {
    render(<SessionArea />);
    await openAll("a");
    const message = "Die Passphrase für den privaten Schlüssel ist falsch.";
    act(() => sessions().setState("a", "error", message));
    expect(ui().dialog).toEqual({ type: "login", connectionId: "a", message });
  });

  it("offers no login for a disconnected session and no login for a failed serial console", async () => {
    render(<SessionArea />);
    await openAll("a");
    act(() => sessions().setState("a", "disconnected"));
    expect(screen.getByText("Verbindung getrennt")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Anmeldedaten…" })).not.toBeInTheDocument();
    act(() => AppCommands.connect("s"));
    expect(
      await screen.findByText("Dieses Protokoll ist noch nicht verfügbar."),
    ).toBeInTheDocument();
    expect(sessions().sessions.s.state).toBe("error");
    expect(screen.queryByRole("button", { name: "Anmeldedaten…" })).not.toBeInTheDocument();
  });

  it("closes tabs with their button and the middle button, unmounting their views", async () => {
    render(<SessionArea />);
    await openAll("a", "b", "c");
    const ids = ["a", "b", "c"].map((id) => sessions().sessions[id].id);
    expect(screen.getByRole("tablist", { name: "Offene Verbindungen" })).toBeInTheDocument();
    expect(tab("Beta")).toHaveAttribute("title", "Nordwerk / Beta · Verbindet…");
    fireEvent.click(within(tab("Beta")).getByRole("button", { name: "„Beta“ trennen" }));
    fireEvent(tab("Alpha"), new MouseEvent("auxclick", { bubbles: true, button: 1 }));
    expect(screen.getAllByRole("tab").map((t) => t.textContent)).toEqual(["Gamma"]);
    expect(life.filter((l) => l.startsWith("unmount"))).toEqual([
      `unmount ${ids[1]}`,
      `unmount ${ids[0]}`,
    ]);
    expect(ui().selected).toEqual({ kind: "connection", id: "c" });
  });

  it("leaves full screen when the strip's disconnect button is used", async () => {
    const user = userEvent.setup();
    render(<SessionArea />);
    await openAll("v");
    await act(() => AppCommands.toggleFullscreen());
    expect(screen.queryByRole("tablist")).not.toBeInTheDocument();
    fireEvent.pointerEnter(document.querySelector("[data-fullscreen-strip]") as Element);
    await user.click(screen.getByRole("button", { name: "Trennen" }));
    expect(ui().fullscreen).toBe(false);
    expect(sessions().order).toEqual([]);
  });

  it("drops the view when its connection disappears", async () => {
    render(<SessionArea />);
    await openAll("a");
    act(() =>
      useTreeStore.setState((s) => ({ connections: s.connections.filter((c) => c.id !== "a") })),
    );
    expect(screen.queryByTestId("view-a")).not.toBeInTheDocument();
  });
});

describe("overview", () => {
  it("welcomes with the favourites or, without any, with the tip", () => {
    const { unmount } = render(<SessionArea />);
    expect(
      screen.getByText("Tipp: Mit Strg+K finden Sie jede Verbindung und jeden Befehl."),
    ).toBeInTheDocument();
    unmount();
    useTreeStore.setState((s) => ({
      connections: s.connections.map((c) => ({ ...c, favorite: c.id === "b" })),
    }));
    render(<SessionArea />);
    expect(screen.getByText("Favoriten")).toBeInTheDocument();
    expect(screen.getByText("Beta")).toBeInTheDocument();
    expect(screen.queryByText(/^Tipp:/)).not.toBeInTheDocument();
  });

  it("counts a folder's connections through its sub-folders and opens a card on double click", async () => {
    useTreeStore.setState((s) => ({
      folders: [...s.folders, folder("g", "t", "f", { name: "Linux" })],
      connections: [
        ...s.connections,
        connection("d", "t", "g", { name: "Delta", credentialId: "k" }),
      ],
    }));
    ui().select({ kind: "folder", id: "f" });
    render(<SessionArea />);
    expect(screen.getByText("Ordner · 2 Verbindungen")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: /Linux/ })).toBeInTheDocument();
    await userEvent.dblClick(screen.getByText("Alpha"));
    expect(sessions().order).toEqual(["a"]);
  });

  it("selects a card's connection on a single click", async () => {
    ui().select({ kind: "tenant", id: "t" });
    render(<SessionArea />);
    await userEvent.click(screen.getByText("Beta"));
    await vi.waitFor(() => expect(ui().selected).toEqual({ kind: "connection", id: "b" }));
    expect(sessions().order).toEqual([]);
  });

  it("heads a selected connection without session with its path and edit button", async () => {
    ui().select({ kind: "connection", id: "a" });
    render(<SessionArea />);
    expect(screen.getByText("Nordwerk / Server")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Eigenschaften (F2)" }));
    expect(ui().dialog).toEqual({ type: "connection", id: "a" });
  });
});
