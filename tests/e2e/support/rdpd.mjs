// FreeRDP's shadow server sharing an Xvfb display of its own on 127.0.0.1 at a free port, TLS only,
// without a log-on, with a configuration folder (and so a certificate) of its own. The display shows
// a solid root and a window of another colour in its top-left corner, so a picture has structure.
import { execFileSync, spawn } from "node:child_process";
import { spawnPeer } from "./peer.mjs";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import net from "node:net";
import { once } from "node:events";
import { freePort, sleep } from "./program.mjs";
import { saveRdpConnection, setUpInventory } from "./inventory.mjs";

function startXvfb(width, height) {
  const xvfb = spawnPeer(
    "Xvfb",
    ["-screen", "0", `${width}x${height}x24`, "-nolisten", "tcp", "-noreset", "-displayfd", "3"],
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

function listening(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: "127.0.0.1", port }, () => {
      socket.destroy();
      resolve(true);
    });
    socket.on("error", () => resolve(false));
  });
}

async function run(command, args, env) {
  const child = spawn(command, args, { env, stdio: "ignore" });
  const [code] = await once(child, "exit");
  if (code !== 0) throw new Error(`${command} failed (${code})`);
}

// With `user` and `password` the server asks for NLA and checks the log-on against a SAM file of
// that one account.
export async function startShadowServer({ width, height, colour, block, user, password }) {
  const { xvfb, display } = await startXvfb(width, height);
  const config = mkdtempSync(path.join(tmpdir(), "vantorel-shadow-"));
  const env = { ...process.env, DISPLAY: display, XDG_CONFIG_HOME: config, HOME: config };
  const children = [xvfb];
  const stop = async () => {
    for (const child of children.reverse()) {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill("SIGTERM");
        await once(child, "exit");
      }
    }
    rmSync(config, { recursive: true, force: true });
  };
  try {
    await run("xsetroot", ["-solid", colour], env);
    const xterm = spawnPeer(
      "xterm",
      ["-geometry", "40x10+0+0", "-bg", block, "-fg", block, "-e", "sleep", "600"],
      { env, stdio: "ignore" },
    );
    children.push(xterm);
    const port = await freePort();
    let security = ["/sec:tls"];
    if (user) {
      const sam = path.join(config, "sam");
      writeFileSync(
        sam,
        execFileSync("winpr-hash", ["-u", user, "-p", password, "-f", "sam"], { encoding: "utf8" }),
      );
      security = ["/sec:nla", `/sam-file:${sam}`];
    }
    const server = spawnPeer(
      "freerdp-shadow-cli",
      [`/port:${port}`, "/bind-address:127.0.0.1", ...security, "-auth"],
      { env, stdio: "ignore" },
    );
    children.push(server);
    const deadline = Date.now() + 20000;
    while (!(await listening(port))) {
      if (server.exitCode !== null) throw new Error(`the shadow server ended (${server.exitCode})`);
      if (Date.now() > deadline) throw new Error("the shadow server did not listen");
      await sleep(100);
    }
    return { port, display, width, height, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

// A started shadow server as the inventory's connection "Leitstand" at the server's size.
export const saveShadowConnection = (save, tenantId, shadow) =>
  saveRdpConnection(save, {
    tenantId,
    name: "Leitstand",
    account: "Leitstand-Konto",
    port: shadow.port,
    width: shadow.width,
    height: shadow.height,
  });

// A vault whose inventory holds only the tenant "Nordwerk" with the shadow server as "Leitstand".
export const setUpShadowInventory = (browser, shadow) =>
  setUpInventory(browser, "Nordlicht-2026", async (save) => {
    const tenant = await save.tenant({ name: "Nordwerk" });
    await saveShadowConnection(save, tenant.id, shadow);
  });
