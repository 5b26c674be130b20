import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { FileDrop } from "../../bridge/fileDrop";
import type { FileEntry } from "../../files/fileEntry";
import { useSessionStore } from "../../stores/sessionStore";
import { useToastStore } from "../../stores/toastStore";
import type { Connection } from "../../types/records";

type Handler = (event: { payload: unknown }) => void;
const bridge = vi.hoisted(() => ({
  invoke: vi.fn(async (_cmd: string, _args?: Record<string, unknown>): Promise<unknown> => null),
  handlers: [] as Handler[],
  drop: null as ((drop: FileDrop) => void) | null,
  opened: [] as string[],
}));
vi.mock("../../bridge/shell", () => ({ isDesktopApp: true, shell: undefined }));
vi.mock("../../bridge/invokeCommand", () => ({ invokeCommand: bridge.invoke }));
vi.mock("../../bridge/events", () => ({
  listenEvent: async (_name: string, handler: Handler) => {
    bridge.handlers.push(handler);
    return () => (bridge.handlers = bridge.handlers.filter((h) => h !== handler));
  },
}));
vi.mock("../../bridge/fileDrop", () => ({
  onWebviewDrop: (handler: (drop: FileDrop) => void) => {
    bridge.drop = handler;
    return () => {};
  },
}));
vi.mock("../../bridge/opener", () => ({
  openWithDefaultApp: async (path: string) => {
    bridge.opened.push(path);
  },
}));

const { default: SftpView } = await import("./SftpView");

function file(path: string, isDir = false): FileEntry {
  const name = path.slice(path.lastIndexOf("/") + 1);
  return { name, path, isDir, isLink: false, size: 10, modified: null, permissions: null };
}

const listings: Record<string, FileEntry[]> = {
  "/home/u": [file("/home/u/readme.txt"), file("/home/u/notes.md")],
  "/srv": [file("/srv/Readme.TXT"), file("/srv/a:b.txt"), file("/srv/data", true)],
};

const connection = {
  id: "c1",
  name: "Dateiserver",
  host: "10.0.0.5",
  protocol: "sftp",
  settings: {},
} as unknown as Connection;

beforeEach(() => {
  bridge.handlers = [];
  bridge.opened = [];
  useToastStore.setState({ toasts: [] });
  bridge.invoke.mockReset();
  bridge.invoke.mockImplementation(async (cmd, args) => {
    switch (cmd) {
      case "sftp_open":
        return { home: "/srv" };
      case "local_places":
        return {
          home: "/home/u",
          places: [{ label: "Benutzerordner", path: "/home/u", kind: "home" }],
        };
      case "local_list":
      case "sftp_list":
        return listings[String(args?.path)] ?? [];
      case "local_temp_dir":
        return "/run/user/0/Olvande Corvantis/0a1b2c3d";
      default:
        return null;
    }
  });
  useSessionStore.setState({ sessions: {}, order: [], logins: {} });
  useSessionStore.getState().open(connection);
});

const calls = (cmd: string) => bridge.invoke.mock.calls.filter(([name]) => name === cmd);

async function mount() {
  const session = useSessionStore.getState().sessions.c1!;
  const view = render(<SftpView session={session} connection={connection} visible />);
  await screen.findByText("a:b.txt", {}, { timeout: 5000 });
  await screen.findByText("readme.txt");
  return view;
}

function emit(payload: Record<string, unknown>) {
  act(() => bridge.handlers.forEach((h) => h({ payload })));
}

describe("SftpView", () => {
  it("opens the session, reports it connected and closes it on unmount", async () => {
    const view = await mount();
    const sessionId = calls("sftp_open")[0]![1]!.sessionId as string;
    expect(sessionId).toMatch(
      new RegExp(`^${useSessionStore.getState().sessions.c1!.id}:[0-9a-f]{8}$`),
    );
    expect(useSessionStore.getState().sessions.c1!.state).toBe("connected");
    expect(screen.getByText("Dateiserver · 10.0.0.5")).toBeInTheDocument();
    view.unmount();
    expect(calls("sftp_close")).toEqual([["sftp_close", { sessionId }]]);
  });

  it("ends with the server: a lost connection of its own session ends the tab with the reason", async () => {
    await mount();
    const sessionId = calls("sftp_open")[0]![1]!.sessionId as string;
    const lost = "Die Verbindung zum Server ist unterbrochen.";
    emit({ sessionId: "other:12345678", state: "disconnected", message: lost });
    expect(useSessionStore.getState().sessions.c1!.state).toBe("connected");
    emit({ sessionId, state: "disconnected", message: lost });
    expect(useSessionStore.getState().sessions.c1).toMatchObject({
      state: "disconnected",
      error: lost,
    });
  });

  it("gives the active pane the keyboard when its tab is shown, and Tab then moves it to the other", async () => {
    const session = useSessionStore.getState().sessions.c1!;
    const view = render(<SftpView session={session} connection={connection} visible={false} />);
    await screen.findByText("a:b.txt", {}, { timeout: 5000 });
    view.rerender(
      <SftpView
        session={useSessionStore.getState().sessions.c1!}
        connection={connection}
        visible={false}
      />,
    );
    const [local, remote] = screen.getAllByRole("listbox");
    expect(document.activeElement).not.toBe(remote);
    const connected = useSessionStore.getState().sessions.c1!;
    expect(connected.state).toBe("connected");
    view.rerender(<SftpView session={connected} connection={connection} visible />);
    await waitFor(() => expect(document.activeElement).toBe(remote));
    fireEvent.keyDown(remote!, { key: "Tab" });
    expect(document.activeElement).toBe(local);
  });

  it("asks about a name that exists in another case, and Abbrechen sends nothing", async () => {
    const user = userEvent.setup();
    await mount();
    await user.click(screen.getByText("readme.txt"));
    fireEvent.keyDown(screen.getAllByRole("listbox")[0]!, { key: "F5" });
    expect(
      await screen.findByText("„readme.txt“ existiert im Zielordner bereits."),
    ).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Abbrechen" }));
    expect(calls("sftp_transfer")).toEqual([]);
    expect(screen.queryByText("Übertragungen")).toBeNull();

    fireEvent.keyDown(screen.getAllByRole("listbox")[0]!, { key: "F5" });
    await user.click(await screen.findByRole("button", { name: "Beide behalten" }));
    await waitFor(() => expect(calls("sftp_transfer")).toHaveLength(1));
    expect(calls("sftp_transfer")[0]![1]).toMatchObject({
      direction: "upload",
      conflict: "rename",
      items: [{ src: "/home/u/readme.txt", dstDir: "/srv", name: "readme.txt", isDir: false }],
    });
    expect(screen.getByText("wird vorbereitet…")).toBeInTheDocument();
  });

  it("opens a remote file from a temporary folder once its download is done", async () => {
    const user = userEvent.setup();
    await mount();
    await user.dblClick(screen.getByText("a:b.txt"));
    await waitFor(() => expect(calls("sftp_transfer")).toHaveLength(1));
    const args = calls("sftp_transfer")[0]![1]!;
    const folder = "/run/user/0/Olvande Corvantis/0a1b2c3d";
    expect(args).toMatchObject({
      direction: "download",
      conflict: "overwrite",
      items: [{ src: "/srv/a:b.txt", dstDir: folder, name: "a_b.txt", isDir: false }],
    });
    expect(calls("local_list").every(([, a]) => a?.path !== folder)).toBe(true);
    const base = {
      transferId: args.transferId,
      sessionId: args.sessionId,
      file: null,
      message: null,
    };
    emit({ ...base, state: "running", bytes: 5, total: 10, filesDone: 0, filesTotal: 1 });
    emit({ ...base, state: "done", bytes: 10, total: 10, filesDone: 1, filesTotal: 1 });
    emit({ ...base, state: "done", bytes: 10, total: 10, filesDone: 1, filesTotal: 1 });
    await waitFor(() => expect(bridge.opened).toEqual([`${folder}/a_b.txt`]));
    expect(await screen.findByText("10 B · fertig")).toBeInTheDocument();
  });

  it("takes files from the file manager on the server side only", async () => {
    await mount();
    const at = (element: Element) => {
      document.elementFromPoint = () => element;
    };
    at(screen.getByText("notes.md"));
    act(() => bridge.drop?.({ type: "drop", paths: ["/tmp/x"], position: { x: 5, y: 5 } }));
    expect(useToastStore.getState().toasts.map((t) => t.message)).toEqual([
      "Dateien aus dem Dateimanager bitte auf die Server-Seite (rechts) ziehen.",
    ]);
    expect(calls("local_stat")).toEqual([]);

    bridge.invoke.mockImplementationOnce(async () => [file("/tmp/x")]);
    at(screen.getByText("data"));
    act(() => bridge.drop?.({ type: "drop", paths: ["/tmp/x"], position: { x: 5, y: 5 } }));
    await waitFor(() => expect(calls("sftp_transfer")).toHaveLength(1));
    expect(calls("local_stat")[0]![1]).toEqual({ paths: ["/tmp/x"] });
    expect(calls("sftp_transfer")[0]![1]).toMatchObject({
      items: [{ src: "/tmp/x", dstDir: "/srv/data", name: "x", isDir: false }],
    });
  });
});
