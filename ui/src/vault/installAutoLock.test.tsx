import { renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppCommands } from "../commands/appCommands";
import { useSessionStore } from "../stores/sessionStore";
import type { Connection } from "../types/records";
import { autolockStorageKey, readAutolockMinutes } from "./autolockMinutes";
import { installAutoLock } from "./installAutoLock";
import { useVaultStore } from "../stores/vaultStore";

const minute = 60_000;
const tick = 15_000;
let lock: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  vi.useFakeTimers();
  lock = vi.spyOn(AppCommands, "lockVault").mockResolvedValue();
  useVaultStore.setState({ remembered: false });
  useSessionStore.setState({ sessions: {}, order: [], recent: [] });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("readAutolockMinutes", () => {
  it.each([
    ["no entry", null, 30],
    ["a number", "7", 7],
    ["never", "0", 0],
    ["not a number", "bald", 0],
    ["negative", "-5", 0],
  ])("reads %s as %d", (_label, stored, minutes) => {
    if (stored !== null) localStorage.setItem(autolockStorageKey, stored);
    expect(readAutolockMinutes()).toBe(minutes);
  });

  it("falls back to 30 when storage cannot be used", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(readAutolockMinutes()).toBe(30);
  });
});

describe("installAutoLock", () => {
  it("locks at the first tick after the idle minutes, and not before", () => {
    localStorage.setItem(autolockStorageKey, "7");
    renderHook(() => installAutoLock(true));
    vi.advanceTimersByTime(7 * minute);
    expect(lock).not.toHaveBeenCalled();
    vi.advanceTimersByTime(tick);
    expect(lock).toHaveBeenCalledWith(false);
  });

  it("counts the idle time from the last input", () => {
    localStorage.setItem(autolockStorageKey, "5");
    renderHook(() => installAutoLock(true));
    vi.advanceTimersByTime(4 * minute);
    window.dispatchEvent(new KeyboardEvent("keydown"));
    vi.advanceTimersByTime(4 * minute);
    expect(lock).not.toHaveBeenCalled();
    vi.advanceTimersByTime(minute + tick);
    expect(lock).toHaveBeenCalledTimes(1);
  });

  it("never locks while a session tab exists, and counts again from its end", () => {
    localStorage.setItem(autolockStorageKey, "5");
    const connection = { id: "k1", protocol: "ssh" } as Connection;
    useSessionStore.getState().open(connection);
    useSessionStore.getState().setState("k1", "error", "Verbindung abgelehnt");
    renderHook(() => installAutoLock(true));
    vi.advanceTimersByTime(30 * minute);
    expect(lock).not.toHaveBeenCalled();
    useSessionStore.getState().close("k1");
    vi.advanceTimersByTime(5 * minute);
    expect(lock).not.toHaveBeenCalled();
    vi.advanceTimersByTime(tick);
    expect(lock).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["set to never", "0", false],
    ["not a number", "bald", false],
    ["with a remembered key", "5", true],
  ])("does nothing when %s", (_label, stored, remembered) => {
    localStorage.setItem(autolockStorageKey, stored);
    useVaultStore.setState({ remembered });
    renderHook(() => installAutoLock(true));
    vi.advanceTimersByTime(120 * minute);
    expect(lock).not.toHaveBeenCalled();
  });

  it("applies a new setting at the next tick and stops when disabled", () => {
    const { rerender } = renderHook(({ on }) => installAutoLock(on), {
      initialProps: { on: true },
    });
    localStorage.setItem(autolockStorageKey, "1");
    vi.advanceTimersByTime(minute + tick);
    expect(lock).toHaveBeenCalledTimes(1);
    rerender({ on: false });
    vi.advanceTimersByTime(10 * minute);
    expect(lock).toHaveBeenCalledTimes(1);
  });
});
