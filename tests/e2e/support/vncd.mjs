// An Xvfb display painted one colour and served by x11vnc on 127.0.0.1 at a free port. x11vnc
// serves one client and exits when it leaves, so its exit shows that the viewer disconnected.
import { spawn } from "node:child_process";
import net from "node:net";
import { once } from "node:events";

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The display number Xvfb writes to its -displayfd once it accepts clients.
function startXvfb(width, height) {
  const xvfb = spawn(
    "Xvfb",
    ["-screen", "0", `${width}x${height}x24`, "-nolisten", "tcp", "-displayfd", "3"],
    { stdio: ["ignore", "ignore", "ignore", "pipe"] },
  );
  return new Promise((resolve, reject) => {
    let text = "";
    xvfb.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve({ xvfb, display: `:${text.trim()}` });
    });
    xvfb.on("exit", (code) => reject(new Error(`Xvfb ended (${code}) before it took clients`)));
  });
}

async function run(command, args, env) {
  const child = spawn(command, args, { env, stdio: "ignore" });
  const [code] = await once(child, "exit");
  if (code !== 0) throw new Error(`${command} failed (${code})`);
}

export async function startVncServer({ width, height, colour }) {
  const { xvfb, display } = await startXvfb(width, height);
  const env = { ...process.env, DISPLAY: display };
  const children = [xvfb];
  const stop = async () => {
    for (const child of children.reverse()) {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill("SIGTERM");
        await once(child, "exit");
      }
    }
  };
  try {
    const port = await freePort();
    const x11vnc = spawn(
      "x11vnc",
      ["-display", display, "-rfbport", String(port), "-listen", "127.0.0.1", "-nopw", "-nocursor"],
      { env, stdio: ["ignore", "pipe", "ignore"] },
    );
    children.push(x11vnc);
    const exited = once(x11vnc, "exit");
    // x11vnc prints "PORT=<n>" once it listens.
    await new Promise((resolve, reject) => {
      let text = "";
      x11vnc.stdout.on("data", (chunk) => {
        text += chunk;
        if (/^PORT=\d+/m.test(text)) resolve();
      });
      x11vnc.on("exit", (code) => reject(new Error(`x11vnc ended (${code}) before it listened`)));
    });
    x11vnc.stdout.resume();
    // Painted while x11vnc holds the display open: with no client left, Xvfb resets its root.
    await run("xsetroot", ["-solid", colour], env);
    return { port, display, exited, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}
