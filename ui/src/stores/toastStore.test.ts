import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { notify, useToastStore } from "./toastStore";

const initial = useToastStore.getState();
const messages = () => useToastStore.getState().toasts.map((t) => t.message);

beforeEach(() => {
  vi.useFakeTimers();
  useToastStore.setState(initial, true);
});
afterEach(() => vi.useRealTimers());

describe("ToastStore", () => {
  it("keeps the last four and drops the oldest at once", () => {
    for (const m of ["1", "2", "3", "4", "5"]) notify.info(m);
    expect(messages()).toEqual(["2", "3", "4", "5"]);
  });

  it("gives ids from a counter that is never reset", () => {
    const a = notify.success("a");
    useToastStore.setState(initial, true);
    const b = notify.info("b");
    expect(b).toBeGreaterThan(a);
    expect(useToastStore.getState().toasts).toEqual([{ id: b, kind: "info", message: "b" }]);
  });

  it("dismisses info and success after 3.5 s and errors after 7 s", () => {
    notify.error("Fehler");
    notify.info("Info");
    notify.success("Gespeichert");
    vi.advanceTimersByTime(3499);
    expect(messages()).toEqual(["Fehler", "Info", "Gespeichert"]);
    vi.advanceTimersByTime(1);
    expect(messages()).toEqual(["Fehler"]);
    vi.advanceTimersByTime(3499);
    expect(messages()).toEqual(["Fehler"]);
    vi.advanceTimersByTime(1);
    expect(messages()).toEqual([]);
  });

  it("lets a dismissed toast's timer pass without touching newer toasts", () => {
    const id = notify.info("weg");
    useToastStore.getState().dismiss(id);
    useToastStore.getState().dismiss(id);
    notify.error("bleibt");
    vi.advanceTimersByTime(3500);
    expect(messages()).toEqual(["bleibt"]);
  });

  it.each([[""], [null], [undefined]])("shows no error toast for %j", (message) => {
    notify.error(message);
    expect(messages()).toEqual([]);
  });
});
