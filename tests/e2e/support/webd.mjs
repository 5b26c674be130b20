// The device pages of support/web_fixture.py on loopback for one test file: its ports, and its log
// of requests and of the pages' own reports. The fixture ends when its standard input closes.
import path from "node:path";
import { fileURLToPath } from "node:url";
import { spawnPeer } from "./peer.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));

export async function startWebFixture(user, password) {
  const child = spawnPeer("python3", [path.join(here, "web_fixture.py"), user, password], {
    stdio: ["pipe", "pipe", "pipe"],
  });
  // Its complaints reach the test's output through this process, which the fixture never holds.
  child.stderr.pipe(process.stderr, { end: false });
  const line = await new Promise((resolve, reject) => {
    let text = "";
    child.stdout.on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(text.split("\n")[0]);
    });
    child.once("exit", (code) => reject(new Error(`the web fixture exited with ${code}`)));
  });
  const ports = JSON.parse(line);
  return {
    child,
    ports,
    log: async () => (await fetch(`http://127.0.0.1:${ports.main}/log`)).json(),
  };
}
