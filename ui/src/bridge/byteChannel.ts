import type { VantorelChannel, VantorelChannelConstructor } from "../shell/ipc-global";
import { shell } from "./shell";

export type ByteChannel = VantorelChannel;

// Stands in for the shell's channel in a plain browser, where no command can stream to it.
class InertChannel implements VantorelChannel {
  readonly id = 0;
  onmessage: ((message: Uint8Array) => void) | null;
  onend: (() => void) | null = null;
  held = false;

  constructor(onmessage?: (message: Uint8Array) => void) {
    this.onmessage = onmessage ?? null;
  }

  toJSON(): string {
    return `__CHANNEL__:${this.id}`;
  }
}

export const ByteChannel: VantorelChannelConstructor = shell?.Channel ?? InertChannel;
