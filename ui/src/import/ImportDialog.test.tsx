import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { FileDrop } from "../bridge/fileDrop";
import { useToastStore } from "../stores/toastStore";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import type { ImportPreview } from "./importRules";

const bridge = vi.hoisted(() => ({
  invoke: vi.fn(async (_cmd: string, _args?: Record<string, unknown>): Promise<unknown> => null),
  drop: null as ((drop: FileDrop) => void) | null,
}));
vi.mock("../bridge/shell", () => ({ isDesktopApp: true, shell: undefined }));
vi.mock("../bridge/invokeCommand", () => ({ invokeCommand: bridge.invoke }));
vi.mock("../bridge/fileDrop", () => ({
  onWebviewDrop: (handler: (drop: FileDrop) => void) => {
    bridge.drop = handler;
    return () => {
      bridge.drop = null;
    };
  },
}));
// The picker has tests of its own; here it is one button per document.
vi.mock("../files/LocalFilePicker", () => ({
  LocalFilePicker: ({
    onPick,
    emptyText,
  }: {
    onPick: (path: string) => void;
    emptyText: string;
  }) => (
    <div>
      <span>{emptyText}</span>
      <button onClick={() => onPick("/home/u/alt.rtsx")}>alt.rtsx</button>
    </div>
  ),
}));

const { ImportDialog } = await import("./ImportDialog");

// The drops and the late reply arrive outside Testing Library's own calls, inside act().
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function preview(name: string, partial: Partial<ImportPreview> = {}): ImportPreview {
  return {
    documentName: name,
    folders: 2,
    credentials: 1,
    connections: { ssh: 3, rdp: 1 },
    unsupported: [],
    passwordsMissing: 0,
    ...partial,
  };
}

const toasts = () => useToastStore.getState().toasts.map((t) => `${t.kind}:${t.message}`);
const dropFiles = (paths: string[]) =>
  act(() => bridge.drop?.({ type: "drop", paths, position: { x: 0, y: 0 } }));

beforeEach(() => {
  useToastStore.setState({ toasts: [] });
  useUiStore.setState({ dialog: { type: "import" }, expanded: {}, selected: null });
  useTreeStore.setState({
    tenants: [{ id: "t1", name: "Bestand", color: null, notes: "", credentialId: null, sort: 0 }],
    credentials: [],
  });
  bridge.invoke.mockReset();
});

describe("ImportDialog", () => {
  it("shows only the preview of the latest path when an earlier one answers late", async () => {
    let answerSlow: (value: ImportPreview) => void = () => {};
    bridge.invoke.mockImplementation(async (cmd, args) => {
      if (cmd !== "import_royalts_preview") return null;
      if (args?.path === "/home/u/alt.rtsx")
        return new Promise<ImportPreview>((resolve) => (answerSlow = resolve));
      return preview("Neu");
    });
    render(<ImportDialog />);
    await userEvent.click(screen.getByText("alt.rtsx"));
    await dropFiles(["/tmp/liesmich.txt", "/tmp/Neu.RTSZ"]);
    await screen.findByText("Neu");
    await act(async () => answerSlow(preview("Alt")));
    expect(screen.queryByText("Alt")).toBeNull();
    expect(screen.getByText("/tmp/Neu.RTSZ")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "4 Verbindungen importieren" })).toBeEnabled();
  });

  it("shows the spinner on the primary button while the preview loads", async () => {
    let answer: (value: ImportPreview) => void = () => {};
    bridge.invoke.mockImplementation(
      () => new Promise<ImportPreview>((resolve) => (answer = resolve)),
    );
    render(<ImportDialog />);
    const spinnerOf = (name: string) =>
      screen.getByRole("button", { name }).querySelector("svg.animate-spin");
    expect(spinnerOf("Importieren")).toBeNull();
    await userEvent.click(screen.getByText("alt.rtsx"));
    expect(spinnerOf("Importieren")).not.toBeNull();
    expect(screen.getByRole("button", { name: "Importieren" })).toBeDisabled();
    await act(async () => answer(preview("Kunde")));
    expect(spinnerOf("4 Verbindungen importieren")).toBeNull();
  });

  it("refuses a drop without a document and returns to the picker after a failed preview", async () => {
    bridge.invoke.mockRejectedValue("Die Datei ist kein lesbares Royal-TS-Dokument.");
    render(<ImportDialog />);
    await dropFiles(["/tmp/a.txt"]);
    expect(toasts()).toEqual(["error:Bitte eine .rtsz- oder .rtsx-Datei ablegen."]);
    await userEvent.click(screen.getByText("alt.rtsx"));
    await waitFor(() =>
      expect(toasts()).toContain("error:Die Datei ist kein lesbares Royal-TS-Dokument."),
    );
    expect(screen.getByText("Keine Royal-TS-Dokumente in diesem Ordner.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Importieren" })).toBeDisabled();
  });

  it("cannot import a document without connections", async () => {
    bridge.invoke.mockResolvedValue(preview("Leer", { connections: {}, passwordsMissing: 2 }));
    render(<ImportDialog />);
    await userEvent.click(screen.getByText("alt.rtsx"));
    await screen.findByText("Leer");
    expect(screen.getByRole("note")).toHaveTextContent(
      "Royal TS speichert Passwörter verschlüsselt – übernommen werden Benutzernamen, aber keine Passwörter. Olvande fragt beim ersten Verbinden danach und kann sie im Tresor speichern.",
    );
    expect(screen.getByRole("button", { name: "Importieren" })).toBeDisabled();
  });

  it("imports into the chosen project, then expands and selects it with both toasts", async () => {
    const calls: [string, unknown][] = [];
    bridge.invoke.mockImplementation(async (cmd, args) => {
      calls.push([cmd, args]);
      if (cmd === "import_royalts_preview")
        return preview("Kunde", { unsupported: ["TeamViewerConnection: 1"] });
      if (cmd === "import_royalts_apply")
        return {
          tenantId: "t1",
          folders: 2,
          connections: 4,
          credentials: 1,
          skipped: ["Fern (TeamViewerConnection)"],
        };
      if (cmd === "tree_load")
        return { tenants: [], folders: [], connections: [], credentials: [] };
      return null;
    });
    render(<ImportDialog />);
    await userEvent.click(screen.getByText("alt.rtsx"));
    await screen.findByText("Kunde");
    expect(screen.getByRole("note")).toHaveTextContent(
      "Nicht unterstützt und übersprungen: TeamViewerConnection: 1",
    );
    await userEvent.click(screen.getByRole("combobox", { name: /Ziel/ }));
    await userEvent.click(
      await screen.findByRole("option", { name: "In bestehendes Projekt: Bestand" }),
    );
    await userEvent.click(screen.getByRole("button", { name: "4 Verbindungen importieren" }));

    await waitFor(() => expect(useUiStore.getState().dialog).toBeNull());
    expect(calls).toContainEqual([
      "import_royalts_apply",
      { path: "/home/u/alt.rtsx", tenantId: "t1", credentialId: null },
    ]);
    expect(useUiStore.getState().selected).toEqual({ kind: "tenant", id: "t1" });
    expect(useUiStore.getState().expanded.t1).toBe(true);
    expect(toasts()).toEqual([
      "success:Import abgeschlossen: 4 Verbindungen, 2 Ordner, 1 Credentials",
      "info:1 Eintrag nicht übernommen (nicht unterstützter Typ): Fern (TeamViewerConnection)",
    ]);
  });
});
