// VNC servers on 127.0.0.1 at a free port: an Xvfb display painted one colour and served by x11vnc,
// and TigerVNC's Xvnc. x11vnc serves one client and exits when it leaves, so its exit shows that the
// viewer disconnected.
import { spawn } from "node:child_process";
import { spawnPeer } from "./peer.mjs";
import { once } from "node:events";
import { freePort } from "./program.mjs";

// An X server that writes its display number to -displayfd once it accepts clients.
function startX(command, args) {
  const server = spawnPeer(command, [...args, "-displayfd", "3"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  return new Promise((resolve, reject) => {
    let text = "";
    server.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve({ server, display: `:${text.trim()}` });
    });
    server.on("exit", (code) =>
      reject(new Error(`${command} ended (${code}) before it took clients`)),
    );
  });
}

async function stopChild(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  child.kill("SIGTERM");
  await once(child, "exit");
}

export async function startXvfb(width, height) {
  const { server, display } = await startX("Xvfb", [
    "-screen",
    "0",
    `${width}x${height}x24`,
    "-nolisten",
    "tcp",
  ]);
  return { display, pid: server.pid, stop: () => stopChild(server) };
}

// Xvnc without authentication; it takes clients once it has written its display number.
export async function startXvnc({ width, height }) {
  const port = await freePort();
  const { server, display } = await startX("Xvnc", [
    "-geometry",
    `${width}x${height}`,
    "-depth",
    "24",
    "-rfbport",
    String(port),
    "-interface",
    "127.0.0.1",
    "-SecurityTypes",
    "None",
    "-AlwaysShared",
    "-nolisten",
    "tcp",
  ]);
  return { port, display, pid: await server.peerPid, stop: () => stopChild(server) };
}

async function run(command, args, env) {
  const child = spawn(command, args, { env, stdio: "ignore" });
  const [code] = await once(child, "exit");
  if (code !== 0) throw new Error(`${command} failed (${code})`);
}

export async function startVncServer({ width, height, colour }) {
  const xvfb = await startXvfb(width, height);
  const { display } = xvfb;
  const env = { ...process.env, DISPLAY: display };
  const children = [];
  const stop = async () => {
    for (const child of children.reverse()) await stopChild(child);
    await xvfb.stop();
  };
  try {
    const port = await freePort();
    const x11vnc = spawnPeer(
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
