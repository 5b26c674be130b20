import { afterEach, describe, expect, it, vi } from "vitest";
import type { VantorelIpc } from "../shell/ipc-global";

async function loadBridge(shell?: Partial<VantorelIpc>) {
  if (shell) window.__VANTOREL_IPC__ = shell as VantorelIpc;
  vi.resetModules();
  const [events, channel, opener, drop, access] = await Promise.all([
    import("./events"),
    import("./byteChannel"),
    import("./opener"),
    import("./fileDrop"),
    import("./shell"),
  ]);
  return { ...events, ...channel, ...opener, ...drop, ...access };
}

afterEach(() => {
  delete window.__VANTOREL_IPC__;
  vi.restoreAllMocks();
});

describe("inside the desktop shell", () => {
  it("passes subscriptions, channels, drops and the opener through to the shell", async () => {
    const unlisten = vi.fn();
    class Channel {}
    const shell = {
      listen: vi.fn(() => unlisten),
      once: vi.fn(() => unlisten),
      emit: vi.fn(async () => {}),
      onFileDrop: vi.fn(() => unlisten),
      opener: {
        openUrl: vi.fn(async () => {}),
        openPath: vi.fn(async () => {}),
        revealItemInDir: vi.fn(async () => {}),
      },
      Channel,
    } as unknown as VantorelIpc;
    const b = await loadBridge(shell);
    const handler = () => {};
    expect(b.isDesktopApp).toBe(true);
    await expect(b.listenEvent("session://state", handler)).resolves.toBe(unlisten);
    expect(shell.listen).toHaveBeenCalledWith("session://state", handler);
    await expect(b.onceEvent("ssh://hostkey-done", handler)).resolves.toBe(unlisten);
    expect(b.onWebviewDrop(handler)).toBe(unlisten);
    expect(b.ByteChannel).toBe(Channel);
    await b.openWithDefaultApp("/tmp/a.txt");
    await b.openUrl("ftp://example.org");
    expect(shell.opener.openPath).toHaveBeenCalledWith("/tmp/a.txt");
    // The shell itself decides which addresses it hands on.
    expect(shell.opener.openUrl).toHaveBeenCalledWith("ftp://example.org");
  });

  it("passes the shell's refusal on unchanged", async () => {
    const openPath = vi.fn(async () => Promise.reject("Datei nicht gefunden"));
    const b = await loadBridge({ opener: { openPath } as unknown as VantorelIpc["opener"] });
    await expect(b.openWithDefaultApp("/nope")).rejects.toBe("Datei nicht gefunden");
  });
});

describe("in a plain browser", () => {
  it("knows it is no desktop app and subscribes to nothing", async () => {
    const b = await loadBridge();
    expect(b.isDesktopApp).toBe(false);
    const unlisten = await b.listenEvent("session://state", () => {});
    expect(() => unlisten()).not.toThrow();
    expect(JSON.stringify({ onData: new b.ByteChannel() })).toBe('{"onData":"__CHANNEL__:0"}');
    await expect(b.openWithDefaultApp("/tmp/a.txt")).rejects.toBe(
      "Nur in der Desktop-App verfügbar.",
    );
  });

  it("opens web addresses in a new tab but never a script address", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    const b = await loadBridge();
    await b.openUrl("https://10.20.0.1/");
    expect(open).toHaveBeenCalledWith("https://10.20.0.1/", "_blank", "noopener,noreferrer");
    await expect(b.openUrl("javascript:alert(1)")).rejects.toBe(
      "Adresse nicht erlaubt: javascript:alert(1)",
    );
    expect(open).toHaveBeenCalledTimes(1);
  });
});
