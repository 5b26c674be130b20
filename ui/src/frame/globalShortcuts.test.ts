import { act, cleanup, render } from "@testing-library/react";
import { createElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppCommands } from "../commands/appCommands";
import { connection, resetStores, tenant } from "../testing/testInventory";
import { useHelpStore } from "../help/helpStore";
import { useUiStore } from "../stores/uiStore";
import { useVaultStore } from "../stores/vaultStore";
import { HostKeyDialog } from "../sessions/HostKeyDialog";
import { useHostKeyStore } from "../stores/hostKeyStore";
import { installGlobalShortcuts } from "./globalShortcuts";
import { installHelpKey } from "./helpKey";
import { installReloadGuard } from "./reloadGuard";

type Where = "body" | "terminal" | "remote" | "input";

// Whether the last pressed key reached its target, as the emulator or the remote screen would see it.
let reachedTarget = false;

function press(key: string, where: Where, mods: KeyboardEventInit = {}): KeyboardEvent {
  const host = document.createElement("div");
  if (where === "terminal") host.className = "xterm";
  if (where === "remote") host.setAttribute("data-remote-input", "");
  const tag = where === "input" ? "input" : where === "body" ? "div" : "textarea";
  const target = document.createElement(tag);
  host.append(target);
  document.body.append(host);
  reachedTarget = false;
  target.addEventListener("keydown", () => (reachedTarget = true));
  const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...mods });
  target.dispatchEvent(event);
  host.remove();
  return event;
}

const ui = () => useUiStore.getState();
let uninstall: Array<() => void> = [];

beforeEach(() => {
  resetStores({ tenants: [tenant("t")], connections: [connection("c", "t", null)] });
  useHelpStore.setState({ open: false });
  useVaultStore.setState({ unlocked: true });
  uninstall = [installGlobalShortcuts(), installHelpKey()];
});
afterEach(() => {
  uninstall.forEach((stop) => stop());
  vi.restoreAllMocks();
});

describe("global shortcuts", () => {
  it.each<[string, string, Where, KeyboardEventInit, boolean]>([
    ["Ctrl+K opens the palette", "k", "body", { ctrlKey: true }, true],
    ["Meta+K counts as Ctrl", "K", "body", { metaKey: true }, true],
    ["Ctrl+K also inside a terminal", "k", "terminal", { ctrlKey: true }, true],
    ["Ctrl+K also on a remote screen", "k", "remote", { ctrlKey: true }, true],
  ])("%s", (_, key, where, mods, opened) => {
    const event = press(key, where, mods);
    expect(ui().paletteOpen).toBe(opened);
    expect(event.defaultPrevented).toBe(opened);
  });

  it.each<[string, string, Where, KeyboardEventInit, boolean]>([
    ["F11 in a terminal", "F11", "terminal", {}, false],
    ["F11 on a remote screen", "F11", "remote", {}, false],
    ["Ctrl+K in a terminal", "k", "terminal", { ctrlKey: true }, false],
    ["Ctrl+Tab on a remote screen", "Tab", "remote", { ctrlKey: true, code: "Tab" }, false],
    ["Ctrl+B in a terminal", "b", "terminal", { ctrlKey: true }, true],
    ["a letter in a terminal", "a", "terminal", {}, true],
  ])("%s reaches the session: %s", (_, key, where, mods, reached) => {
    vi.spyOn(AppCommands, "toggleFullscreen").mockResolvedValue();
    vi.spyOn(AppCommands, "switchSession").mockImplementation(() => {});
    press(key, where, mods);
    expect(reachedTarget).toBe(reached);
  });

  it("leaves Ctrl+B to the terminal but takes it elsewhere", () => {
    expect(press("b", "terminal", { ctrlKey: true }).defaultPrevented).toBe(false);
    expect(ui().sidebarVisible).toBe(true);
    expect(press("b", "body", { ctrlKey: true }).defaultPrevented).toBe(true);
    expect(ui().sidebarVisible).toBe(false);
  });

  it("switches tabs with Ctrl+Tab and Ctrl+Shift+Tab, also from a terminal", () => {
    const step = vi.spyOn(AppCommands, "switchSession");
    press("Tab", "terminal", { ctrlKey: true, code: "Tab" });
    press("Tab", "body", { ctrlKey: true, shiftKey: true, code: "Tab" });
    // What WebKitGTK sends for Shift+Tab.
    press("Unidentified", "body", { ctrlKey: true, shiftKey: true, code: "Tab" });
    expect(step.mock.calls).toEqual([[1], [-1], [-1]]);
  });

  it("duplicates with Ctrl+D only outside text fields and only with a connection selected", () => {
    const duplicate = vi.spyOn(AppCommands, "duplicate").mockResolvedValue();
    expect(press("d", "body", { ctrlKey: true }).defaultPrevented).toBe(false);
    ui().select({ kind: "connection", id: "c" });
    expect(press("d", "input", { ctrlKey: true }).defaultPrevented).toBe(false);
    expect(duplicate).not.toHaveBeenCalled();
    press("d", "body", { ctrlKey: true });
    expect(duplicate).toHaveBeenCalledWith("c");
  });

  it("consumes Ctrl+Shift+W with a project selected without closing anything", () => {
    const disconnect = vi.spyOn(AppCommands, "disconnect");
    ui().select({ kind: "tenant", id: "t" });
    expect(press("W", "body", { ctrlKey: true, shiftKey: true }).defaultPrevented).toBe(true);
    expect(disconnect).not.toHaveBeenCalled();
  });

  it("tells Ctrl+Shift+N (new folder) from Ctrl+N (protocol chooser)", () => {
    press("N", "body", { ctrlKey: true, shiftKey: true });
    expect(ui().dialog).toEqual({ type: "folder", id: null, tenantId: "t", parentId: null });
    ui().closeDialog();
    press("n", "body", { ctrlKey: true });
    expect(ui().dialog).toEqual({ type: "newConnection", ref: null });
  });

  it("takes nothing while a dialog is open, but F1 still toggles the help", () => {
    ui().openDialog({ type: "about" });
    expect(press("k", "body", { ctrlKey: true }).defaultPrevented).toBe(false);
    expect(ui().paletteOpen).toBe(false);
    press("F1", "terminal");
    expect(useHelpStore.getState()).toMatchObject({ open: true, topic: "willkommen" });
    press("F1", "body");
    expect(useHelpStore.getState().open).toBe(false);
  });

  it("takes nothing while the host-key question is shown, and all again once it is answered", () => {
    const step = vi.spyOn(AppCommands, "switchSession").mockImplementation(() => {});
    render(createElement(HostKeyDialog, { listen: false }));
    const question = {
      sessionId: "s:1",
      host: "10.0.0.5",
      port: 22,
      keyType: "ssh-ed25519",
      fingerprint: "SHA256:abc",
      changed: false,
    };
    act(() => useHostKeyStore.getState().ask(question));
    for (const where of ["body", "terminal"] as const) {
      expect(press("k", where, { ctrlKey: true }).defaultPrevented).toBe(false);
      press("Tab", where, { ctrlKey: true, code: "Tab" });
    }
    expect(ui().paletteOpen).toBe(false);
    expect(step).not.toHaveBeenCalled();
    act(() => useHostKeyStore.getState().done("s:1"));
    expect(press("k", "body", { ctrlKey: true }).defaultPrevented).toBe(true);
    expect(ui().paletteOpen).toBe(true);
    cleanup();
  });

  it("keeps its shortcuts after the help was asked for, since no viewer takes the keyboard", () => {
    useHelpStore.getState().show("ssh");
    expect(press("k", "body", { ctrlKey: true }).defaultPrevented).toBe(true);
    expect(ui().paletteOpen).toBe(true);
  });

  it("opens the help at the selection's protocol topic with F1", () => {
    ui().select({ kind: "connection", id: "c" });
    const event = press("F1", "input");
    expect(event.defaultPrevented).toBe(true);
    expect(useHelpStore.getState()).toMatchObject({ open: true, topic: "ssh" });
  });

  it("is gone once uninstalled, as when the vault locks", () => {
    uninstall.forEach((stop) => stop());
    uninstall = [];
    expect(press("k", "body", { ctrlKey: true }).defaultPrevented).toBe(false);
  });
});

describe("reload guard", () => {
  it.each<[string, KeyboardEventInit, boolean]>([
    ["F5", {}, true],
    ["r", { ctrlKey: true }, true],
    ["R", { ctrlKey: true, shiftKey: true }, true],
    ["r", {}, false],
  ])("%s %o is kept from the web view: %s", (key, mods, blocked) => {
    const stop = installReloadGuard();
    expect(press(key, "body", mods).defaultPrevented).toBe(blocked);
    stop();
  });
});
