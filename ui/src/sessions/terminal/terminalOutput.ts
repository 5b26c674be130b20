import type { Terminal } from "@xterm/xterm";
import { ByteChannel } from "../../bridge/byteChannel";
import { recordOutput, type TerminalProbe } from "./terminalProbe";
import { OutputPool } from "./terminalOutputPool";

const OUTPUT_HOLD_BYTES = 1 << 20;
const OUTPUT_RESUME_BYTES = 256 << 10;

// The channel the session's output comes by. xterm.js parses in slices of its own: above about a
// megabyte not yet parsed the channel is held, which holds the session back instead of growing the
// page's queue. The channel lends its messages; what the emulator has not parsed yet lies in the
// pool's slabs.
export function outputChannel(term: Terminal, probe: TerminalProbe | null): ByteChannel {
  let queued = 0;
  const pool = new OutputPool();
  const channel = new ByteChannel(
    (bytes) => {
      queued += bytes.length;
      if (probe) recordOutput(probe, bytes.length, queued);
      if (queued > OUTPUT_HOLD_BYTES) channel.held = true;
      pool.take(bytes, (piece, release) =>
        term.write(piece, () => {
          release();
          queued -= piece.length;
          if (channel.held && queued <= OUTPUT_RESUME_BYTES) channel.held = false;
        }),
      );
    },
    { lent: true },
  );
  return channel;
}
