import { beforeEach, describe, expect, it, vi } from "vitest";

// The stored layout is read once when the store module loads.
async function freshStore(stored?: string) {
  localStorage.clear();
  if (stored !== undefined) localStorage.setItem("vantorel.ui", stored);
  vi.resetModules();
  return (await import("./uiStore")).useUiStore;
}

const persisted = () => JSON.parse(localStorage.getItem("vantorel.ui") ?? "null");

describe("UiStore persistence", () => {
  it.each([
    ["nothing stored", undefined],
    ["text that is not JSON", "{kaputt"],
    ["the JSON value null", "null"],
    ["a JSON array", "[1,2]"],
    ["an object with null members", '{"expanded":null,"sidebarVisible":null,"sidebarWidth":null}'],
  ])("starts with the defaults for %s", async (_label, stored) => {
    const s = (await freshStore(stored)).getState();
    expect([s.expanded, s.sidebarVisible, s.sidebarWidth]).toEqual([{}, true, 280]);
  });

  it("takes stored members as they are, without clamping", async () => {
    const s = (
      await freshStore('{"expanded":{"t1":true},"sidebarVisible":false,"sidebarWidth":900}')
    ).getState();
    expect([s.expanded, s.sidebarVisible, s.sidebarWidth]).toEqual([{ t1: true }, false, 900]);
  });

  it("writes the three layout fields after any change, and only those", async () => {
    const store = await freshStore();
    store.getState().toggleExpanded("creds:t1");
    store.getState().setFilter("srv");
    expect(persisted()).toEqual({
      expanded: { "creds:t1": true },
      sidebarVisible: true,
      sidebarWidth: 280,
    });
    store.getState().setSidebarWidth(333);
    store.getState().setSidebarVisible(false);
    expect(persisted()).toEqual({
      expanded: { "creds:t1": true },
      sidebarVisible: false,
      sidebarWidth: 333,
    });
  });

  it("survives a storage that refuses writes", async () => {
    const store = await freshStore();
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("voll", "QuotaExceededError");
    });
    expect(() => store.getState().select({ kind: "tenant", id: "t1" })).not.toThrow();
    expect(store.getState().selected).toEqual({ kind: "tenant", id: "t1" });
    setItem.mockRestore();
  });
});

describe("UiStore operations", () => {
  let store: Awaited<ReturnType<typeof freshStore>>;
  beforeEach(async () => {
    store = await freshStore();
  });

  it.each([
    [150, 200],
    [600, 560],
    [250.4, 250],
    [250.5, 251],
    [200, 200],
  ])("setSidebarWidth(%s) stores %s", (width, stored) => {
    store.getState().setSidebarWidth(width);
    expect(store.getState().sidebarWidth).toBe(stored);
  });

  it("toggles an expansion key, or sets it to a given value, on a new map", () => {
    const before = store.getState().expanded;
    store.getState().toggleExpanded("f1");
    expect(store.getState().expanded).toEqual({ f1: true });
    expect(before).toEqual({});
    store.getState().toggleExpanded("f1");
    store.getState().toggleExpanded("__credentials", true);
    store.getState().toggleExpanded("__credentials", true);
    expect(store.getState().expanded).toEqual({ f1: false, __credentials: true });
  });

  it("shows one dialog at a time", () => {
    store.getState().openDialog({ type: "about" });
    store.getState().openDialog({ type: "settings" });
    expect(store.getState().dialog).toEqual({ type: "settings" });
    store.getState().closeDialog();
    expect(store.getState().dialog).toBeNull();
  });

  it("counts open pop-ups and never below zero", () => {
    const { popupOpened, popupClosed } = store.getState();
    popupOpened();
    popupOpened();
    popupClosed();
    expect(store.getState().openPopups).toBe(1);
    popupClosed();
    popupClosed();
    expect(store.getState().openPopups).toBe(0);
  });
});
