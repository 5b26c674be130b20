// The painter and the probe as the frame benchmarks drive them (vnc_frames, rdp_frames): the tools
// are in $VNC_FRAMES_TOOLS.
import { execFile, spawn } from "node:child_process";
import { once } from "node:events";
import { createInterface } from "node:readline";
import path from "node:path";
import { promisify } from "node:util";
import { waitFor } from "../../tests/e2e/support/program.mjs";

export const seconds = 20;
const tools = process.env.VNC_FRAMES_TOOLS;
const run = promisify(execFile);

// The painter on the served display, worked line by line through its standard input; `args` place
// its block.
export async function startPainter(display, args = []) {
  const child = spawn(path.join(tools, "vnc_frames_painter"), args, {
    env: { ...process.env, DISPLAY: display },
    stdio: ["pipe", "pipe", "inherit"],
  });
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  lines.on("line", (line) => waiting.shift()?.(line));
  const next = () => new Promise((resolve) => waiting.push(resolve));
  const ready = next();
  child.once("exit", (code) => waiting.forEach((resolve) => resolve(`painter ended (${code})`)));
  if ((await ready) !== "ready") throw new Error("the painter did not start");
  return {
    say: (command) => child.stdin.write(`${command}\n`),
    stop: async () => {
      const report = next();
      child.stdin.write("stop\n");
      return report;
    },
    end: async () => {
      child.stdin.end();
      if (child.exitCode === null) await once(child, "exit");
    },
  };
}

const probe = (display, ...args) =>
  run(path.join(tools, "vnc_frames_probe"), args, { env: { ...process.env, DISPLAY: display } });

// Shows the calibration picture until the viewer's screen has its block, then puts pictures for the
// measured time while the probe reads the block's centre there.
export async function measure(name, painter, display, beforeRun = async () => {}) {
  painter.say("calibrate");
  const block = await waitFor(
    () =>
      probe(display, "locate").then(
        ({ stdout }) => stdout.trim(),
        () => null,
      ),
    {
      what: `the calibration block on ${name}`,
      timeout: 30000,
      interval: 200,
    },
  );
  const [x, y, size] = block.split(" ");
  await beforeRun();
  painter.say("run");
  const { stdout } = await probe(display, "count", x, y, String(seconds));
  const painted = await painter.stop();
  const [pictures, perSecond, late] = stdout.trim().split(" ");
  console.log(
    `${name}: ${pictures} pictures seen in ${seconds} s, ${Number(perSecond).toFixed(1)} a second ` +
      `(block shown ${size} at ${x},${y}; painter ${painted}; ${late} of ${seconds * 1000} samples late)`,
  );
  return Number(perSecond);
}
