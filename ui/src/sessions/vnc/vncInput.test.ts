import { describe, expect, it } from "vitest";
import { canvasPoint, keysymForKey, pointerButtons } from "./vncInput";

describe("keysymForKey", () => {
  it.each([
    ["ShiftLeft", "Shift", 0xffe1],
    ["ControlRight", "Control", 0xffe4],
    // The physical key is looked at first.
    ["AltRight", "AltGraph", 0xffea],
    ["MetaLeft", "Meta", 0xffeb],
    ["Enter", "Enter", 0xff0d],
    ["NumpadEnter", "Enter", 0xff0d],
    ["Delete", "Delete", 0xffff],
    ["ArrowDown", "ArrowDown", 0xff54],
    ["", "AltGraph", 0xfe03],
    ["F1", "F1", 0xffbe],
    ["F12", "F12", 0xffc9],
    ["F13", "F13", 0xffca],
    ["KeyA", "a", 0x61],
    ["KeyA", "A", 0x41],
    ["Quote", "ä", 0xe4],
    ["KeyE", "€", 0x010020ac],
    ["KeyX", "😀", 0x0101f600],
    ["Space", " ", 0x20],
  ])("%s / %s gives %i", (code, key, keysym) => {
    expect(keysymForKey({ code, key })).toBe(keysym);
  });

  it.each([
    ["BracketRight", "Dead"],
    ["KeyQ", "Unidentified"],
    ["F", "F100"],
    ["KeyA", "ab"],
    ["KeyA", ""],
  ])("%s / %s gives none", (code, key) => {
    expect(keysymForKey({ code, key })).toBeNull();
  });
});

describe("pointerButtons", () => {
  it.each([
    [0, 0],
    [1, 1],
    [4, 2],
    [2, 4],
    [7, 7],
    [3, 5],
    [8 | 16, 0],
    [1 | 16, 1],
  ])("browser %i gives mask %i", (buttons, mask) => {
    expect(pointerButtons(buttons)).toBe(mask);
  });
});

describe("canvasPoint", () => {
  const box = { left: 100, top: 50, width: 512, height: 512 };
  it.each([
    ["top-left corner of the box (inside the bar)", 100, 50, 0, 0],
    ["centre", 356, 306, 512, 384],
    ["first pixel below the bar", 100, 114, 0, 0],
    ["bottom-right corner", 612, 562, 1023, 767],
    ["outside to the left", 0, 306, 0, 384],
    ["half a pixel rounds", 100.75, 114.75, 2, 2],
  ])("%s", (_label, x, y, fx, fy) => {
    expect(canvasPoint(x, y, box, 1024, 768)).toEqual({ x: fx, y: fy });
  });

  it("maps 1:1 when the box has the framebuffer's size", () => {
    expect(canvasPoint(110, 60, { left: 100, top: 50, width: 800, height: 600 }, 800, 600)).toEqual(
      {
        x: 10,
        y: 10,
      },
    );
  });

  it("maps everything to the origin before a size is known or for an empty one", () => {
    expect(canvasPoint(300, 300, box, 0, 0)).toEqual({ x: 0, y: 0 });
    expect(canvasPoint(300, 300, box, 1024, 0)).toEqual({ x: 0, y: 0 });
  });
});
