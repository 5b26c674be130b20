import { afterEach, describe, expect, it, vi } from "vitest";

type Handler = (event: { payload: unknown }) => void;
const bridge = vi.hoisted(() => ({
  handlers: new Map<string, Handler[]>(),
  stopped: [] as string[],
  listened: [] as Array<() => void>,
}));

// Listening settles only when the test lets it, so that the order of listening and opening shows.
vi.mock("../bridge/events", () => ({
  listenEvent: (name: string, handler: Handler) =>
    new Promise((resolve) => {
      bridge.listened.push(() => {
        bridge.handlers.set(name, [...(bridge.handlers.get(name) ?? []), handler]);
        resolve(() => bridge.stopped.push(name));
      });
    }),
}));

const { follow, openSession } = await import("./openSession");

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const hearAll = async () => {
  bridge.listened.splice(0).forEach((listen) => listen());
  await settle();
};
const emit = (name: string, payload: unknown) =>
  bridge.handlers.get(name)?.forEach((handle) => handle({ payload }));

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

function opening(open: Promise<string>) {
  const seen: string[] = [];
  const calls = {
    open: vi.fn(() => open),
    opened: vi.fn(),
    failed: vi.fn(),
    close: vi.fn(async () => {}),
  };
  const end = openSession({
    sessionId: "v:1",
    follows: [follow<{ sessionId: string; n: string }>("a://x", ({ n }) => seen.push(n))],
    ...calls,
  });
  return { end, seen, calls };
}

afterEach(() => {
  bridge.handlers.clear();
  bridge.stopped = [];
  bridge.listened = [];
});

describe("openSession", () => {
  it("opens only once its events are heard, and hears only its own session's", async () => {
    const { seen, calls } = opening(Promise.resolve("home"));
    await settle();
    expect(calls.open).not.toHaveBeenCalled();
    await hearAll();
    expect(calls.open).toHaveBeenCalledTimes(1);
    expect(calls.opened).toHaveBeenCalledWith("home");
    emit("a://x", { sessionId: "v:2", n: "other" });
    emit("a://x", { sessionId: "v:1", n: "own" });
    expect(seen).toEqual(["own"]);
  });

  it("reports a refused opening as its text", async () => {
    const { calls } = opening(Promise.reject("Zugriff verweigert"));
    await hearAll();
    expect(calls.failed).toHaveBeenCalledWith("Zugriff verweigert");
    expect(calls.close).not.toHaveBeenCalled();
  });

  it.each([
    ["before its events are heard", "never opens", false],
    ["while the opening is under way", "closes once more when it settles", true],
  ])("a view ended %s %s", async (_when, _what, opened) => {
    const open = deferred<string>();
    const { end, seen, calls } = opening(open.promise);
    if (opened) await hearAll();
    end();
    expect(calls.close).toHaveBeenCalledTimes(1);
    if (!opened) await hearAll();
    expect(bridge.stopped).toEqual(["a://x"]);
    emit("a://x", { sessionId: "v:1", n: "late" });
    open.resolve("home");
    await settle();
    expect(seen).toEqual([]);
    expect(calls.opened).not.toHaveBeenCalled();
    expect(calls.open).toHaveBeenCalledTimes(opened ? 1 : 0);
    expect(calls.close).toHaveBeenCalledTimes(opened ? 2 : 1);
  });
});
