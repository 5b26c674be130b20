import { describe, expect, it } from "vitest";
import { VncHeld } from "./vncHeld";

const key = (k: number, down: boolean) => ({ t: "key", key: k, down });

describe("VncHeld", () => {
  it("lets go of held keys in reverse order, once", () => {
    const held = new VncHeld();
    held.press("ControlLeft", 0xffe3);
    held.press("AltLeft", 0xffe9);
    held.press("KeyA", 0x61);
    expect(held.release("KeyA")).toEqual([key(0x61, false)]);
    expect(held.releaseAll()).toEqual([key(0xffe9, false), key(0xffe3, false)]);
    expect(held.releaseAll()).toEqual([]);
  });

  it("releases a key with the keysym of its press, also when Shift came in between", () => {
    const held = new VncHeld();
    held.press("KeyA", 0x61);
    expect(held.press("KeyA", 0x41)).toEqual([key(0x61, true)]);
    expect(held.release("KeyA")).toEqual([key(0x61, false)]);
  });

  it("sends no release for a key the server never saw pressed", () => {
    expect(new VncHeld().release("ControlLeft")).toEqual([]);
  });

  it("lets go of pressed buttons where the pointer was last", () => {
    const held = new VncHeld();
    held.pointer(10, 20, 1);
    held.pointer(30, 40, 5);
    expect(held.releaseAll()).toEqual([{ t: "pointer", x: 30, y: 40, buttons: 0 }]);
    held.pointer(50, 60, 0);
    expect(held.releaseAll()).toEqual([]);
  });
});
