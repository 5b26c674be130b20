import type { VncInput } from "./vncInput";

// What the view has sent to the server as held: each physical key with the keysym its press sent,
// and the pointer buttons. When the keyboard or the pointer leaves the view, their releases go
// elsewhere; releaseAll gives the events that let the server go of everything.
export class VncHeld {
  private keys = new Map<string, number>();
  private buttons = 0;
  private at = { x: 0, y: 0 };

  // A press, also a repeated one; a key keeps the keysym of its first press.
  press(code: string, keysym: number): VncInput[] {
    const held = this.keys.get(code) ?? keysym;
    this.keys.set(code, held);
    return [{ t: "key", key: held, down: true }];
  }

  // The release of a held key with the keysym it was pressed with (Shift may have changed since);
  // nothing for a key whose press the server never saw.
  release(code: string): VncInput[] {
    const held = this.keys.get(code);
    if (held === undefined) return [];
    this.keys.delete(code);
    return [{ t: "key", key: held, down: false }];
  }

  pointer(x: number, y: number, buttons: number): VncInput {
    this.at = { x, y };
    this.buttons = buttons;
    return { t: "pointer", x, y, buttons };
  }

  // Held keys released in the reverse order of their presses, then the buttons where the pointer was.
  releaseAll(): VncInput[] {
    const events: VncInput[] = [...this.keys.values()]
      .reverse()
      .map((key) => ({ t: "key", key, down: false }));
    this.keys.clear();
    if (this.buttons !== 0) events.push(this.pointer(this.at.x, this.at.y, 0));
    return events;
  }
}
