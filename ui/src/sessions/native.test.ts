import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { elementBounds, overlayCutouts, sameCutouts, watchOverlays, type Bounds } from "./native";

// jsdom has no layout: each element reports the rectangle the test gives it.
function placed(element: HTMLElement, { x, y, width, height }: Bounds): HTMLElement {
  element.getBoundingClientRect = () =>
    ({
      left: x,
      top: y,
      right: x + width,
      bottom: y + height,
      width,
      height,
      x,
      y,
      toJSON: () => ({}),
    }) as DOMRect;
  return element;
}

function overlay(attribute: string, value: string, rect: Bounds): HTMLElement {
  const element = document.createElement("div");
  element.setAttribute(attribute, value);
  document.body.append(placed(element, rect));
  return element;
}

afterEach(() => {
  document.body.replaceChildren();
});

describe("elementBounds", () => {
  it("reads the client rectangle", () => {
    const element = placed(document.createElement("div"), {
      x: 12.5,
      y: 40,
      width: 300,
      height: 200,
    });
    expect(elementBounds(element)).toEqual({ x: 12.5, y: 40, width: 300, height: 200 });
  });
});

describe("overlayCutouts", () => {
  const panel = { x: 100, y: 50, width: 800, height: 600 };

  it("grows each overlay by 14 pixels and makes it relative to the panel", () => {
    overlay("data-radix-popper-content-wrapper", "", { x: 300, y: 200, width: 220, height: 150 });
    expect(overlayCutouts(panel)).toEqual([{ x: 186, y: 136, width: 248, height: 178 }]);
  });

  it("clips to the panel and drops what lies outside", () => {
    // Over the top-left corner: clipped on two sides.
    overlay("role", "dialog", { x: 90, y: 40, width: 50, height: 30 });
    // Beyond the right edge, margin included: nothing left.
    overlay("role", "alertdialog", { x: 915, y: 100, width: 40, height: 40 });
    // Just inside thanks to the margin.
    overlay("data-native-cutout", "", { x: 905, y: 100, width: 40, height: 40 });
    expect(overlayCutouts(panel)).toEqual([
      { x: 0, y: 0, width: 54, height: 34 },
      { x: 791, y: 36, width: 9, height: 68 },
    ]);
  });

  it("skips overlays without area and elements that are no overlays", () => {
    overlay("role", "dialog", { x: 200, y: 200, width: 0, height: 100 });
    overlay("data-native-cutout", "", { x: 200, y: 200, width: 100, height: 0 });
    overlay("role", "menu", { x: 200, y: 200, width: 100, height: 100 });
    expect(overlayCutouts(panel)).toEqual([]);
  });

  // A hidden tab keeps its layout; its toolbar must not count. The class is the one the session host
  // puts on a hidden tab.
  it.each([
    ["in a hidden tab is left out", "invisible", "", false],
    ["in a collapsed tab is left out", "", "visibility: collapse", false],
    ["below a faded-out ancestor is left out", "", "opacity: 0", false],
    ["below an ancestor not displayed is left out", "", "display: none", false],
    ["in a shown tab counts", "", "", true],
    ["below a half faded ancestor counts", "", "opacity: 0.5", true],
  ])("an overlay %s", (_label, className, style, counts) => {
    const sheet = document.createElement("style");
    sheet.textContent = ".invisible { visibility: hidden; }";
    document.head.append(sheet);
    const tab = document.createElement("div");
    tab.className = className;
    tab.setAttribute("style", style);
    const toolbar = placed(document.createElement("div"), {
      x: 200,
      y: 100,
      width: 604,
      height: 36,
    });
    toolbar.setAttribute("data-native-cutout", "");
    tab.append(document.createElement("span"));
    tab.firstElementChild!.append(toolbar);
    document.body.append(tab);
    expect(overlayCutouts(panel)).toHaveLength(counts ? 1 : 0);
    sheet.remove();
  });

  it("a visible element below a hidden parent counts", () => {
    const parent = document.createElement("div");
    parent.style.visibility = "hidden";
    const child = placed(document.createElement("div"), { x: 200, y: 100, width: 50, height: 50 });
    child.setAttribute("role", "dialog");
    child.style.visibility = "visible";
    parent.append(child);
    document.body.append(parent);
    expect(overlayCutouts(panel)).toHaveLength(1);
  });

  it("keeps document order, nested overlays included", () => {
    const outer = overlay("role", "dialog", { x: 400, y: 300, width: 100, height: 100 });
    const inner = placed(document.createElement("div"), { x: 420, y: 320, width: 10, height: 10 });
    inner.setAttribute("data-native-cutout", "");
    outer.append(inner);
    overlay("data-radix-popper-content-wrapper", "", { x: 120, y: 70, width: 10, height: 10 });
    expect(overlayCutouts(panel).map((cut) => cut.x)).toEqual([286, 306, 6]);
  });
});

describe("sameCutouts", () => {
  const a = { x: 1, y: 2, width: 3, height: 4 };
  it.each([
    ["equal", [a], [{ ...a }], true],
    ["both empty", [], [], true],
    ["other length", [a], [a, a], false],
    ["other width", [a], [{ ...a, width: 5 }], false],
    ["other order", [a, { ...a, x: 9 }], [{ ...a, x: 9 }, a], false],
  ])("%s", (_label, left, right, same) => {
    expect(sameCutouts(left as Bounds[], right as Bounds[])).toBe(same);
  });
});

describe("watchOverlays", () => {
  beforeEach(() => {
    vi.useFakeTimers({
      toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"],
    });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  // MutationObserver reports in a microtask.
  const mutationsDelivered = () => Promise.resolve();

  it("calls back on the next frame and 220 ms later", async () => {
    const callback = vi.fn();
    const stop = watchOverlays(callback);
    document.body.append(document.createElement("div"));
    await mutationsDelivered();
    expect(callback).not.toHaveBeenCalled();
    vi.advanceTimersToNextFrame();
    expect(callback).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(219 - 16);
    expect(callback).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(20);
    expect(callback).toHaveBeenCalledTimes(2);
    stop();
  });

  it("a new trigger cancels both pending calls", async () => {
    const callback = vi.fn();
    const stop = watchOverlays(callback);
    document.body.append(document.createElement("div"));
    await mutationsDelivered();
    vi.advanceTimersByTime(200);
    expect(callback).toHaveBeenCalledTimes(1);
    window.dispatchEvent(new Event("resize"));
    vi.advanceTimersByTime(100);
    // The late call of the first trigger (at 220 ms) did not run; the new frame did.
    expect(callback).toHaveBeenCalledTimes(2);
    vi.advanceTimersByTime(120);
    expect(callback).toHaveBeenCalledTimes(3);
    stop();
  });

  it("watches data-state and style, not other attributes", async () => {
    const element = document.createElement("div");
    document.body.append(element);
    const callback = vi.fn();
    const stop = watchOverlays(callback);
    element.setAttribute("title", "x");
    await mutationsDelivered();
    vi.advanceTimersByTime(500);
    expect(callback).not.toHaveBeenCalled();
    element.setAttribute("data-state", "open");
    await mutationsDelivered();
    vi.advanceTimersByTime(500);
    expect(callback).toHaveBeenCalledTimes(2);
    element.style.top = "4px";
    await mutationsDelivered();
    vi.advanceTimersByTime(500);
    expect(callback).toHaveBeenCalledTimes(4);
    stop();
  });

  it("stopping cancels pending calls and ends the watching", async () => {
    const callback = vi.fn();
    const stop = watchOverlays(callback);
    document.body.append(document.createElement("div"));
    await mutationsDelivered();
    stop();
    vi.advanceTimersByTime(500);
    document.body.append(document.createElement("div"));
    window.dispatchEvent(new Event("resize"));
    await mutationsDelivered();
    vi.advanceTimersByTime(500);
    expect(callback).not.toHaveBeenCalled();
  });
});
