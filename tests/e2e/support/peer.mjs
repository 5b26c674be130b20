// Every process a test file starts runs under vantorel-test-supervisor (built with the program), so
// that it and everything it starts end with the test file, also when node is killed: the supervisor
// holds one end of a socket pair whose other end only this process has, and ends its peer and all
// below it when that closes. spawnPeer takes spawn's arguments and returns its ChildProcess; its pid
// becomes the peer's own once the supervisor has named it (peerPid resolves then), kill() still
// reaches the supervisor, and kill("SIGKILL") has it kill the peer at once.
import { spawn } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const program = path.resolve(
  process.env.VANTOREL_BIN ?? path.join(here, "..", "..", "..", "build", "vantorel"),
);
export const supervisorPath = path.join(path.dirname(program), "vantorel-test-supervisor");

export function spawnPeer(command, args = [], options = {}) {
  const given = options.stdio ?? "pipe";
  const stdio = typeof given === "string" ? [given, given, given] : [...given];
  while (stdio.length < 3) stdio.push("pipe");
  const lifelineFd = stdio.length;
  const child = spawn(supervisorPath, [String(lifelineFd), command, ...args], {
    ...options,
    stdio: [...stdio, "pipe"],
    // A process group of its own, out of reach of signals meant for the test runner's.
    detached: true,
  });
  const lifeline = child.stdio[lifelineFd];
  lifeline.unref();
  child.supervisorPid = child.pid;
  child.peerPid = new Promise((resolve) => {
    let text = "";
    lifeline.on("data", (chunk) => {
      text += chunk;
      const end = text.indexOf("\n");
      if (end < 0) return;
      child.pid = Number(text.slice(0, end));
      resolve(child.pid);
    });
    lifeline.on("error", () => resolve(null));
    lifeline.on("close", () => resolve(null));
  });
  const kill = child.kill.bind(child);
  child.kill = (signal = "SIGTERM") => {
    if (signal !== "SIGKILL" && signal !== 9) return kill(signal);
    if (child.exitCode !== null || child.signalCode !== null) return false;
    lifeline.write("k");
    return true;
  };
  return child;
}
