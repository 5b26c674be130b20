// An OpenSSH sshd on 127.0.0.1 with a free port, its own host key and a client key for the user who
// runs the tests, serving SFTP through sftp-server as its own process. Fails when sshd cannot start.
import { spawn, execFileSync } from "node:child_process";
import {
  chmodSync,
  copyFileSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { createServer } from "node:net";
import { tmpdir, userInfo } from "node:os";
import path from "node:path";

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export async function startSshd() {
  const dir = mkdtempSync(path.join(tmpdir(), "vantorel-e2e-sshd-"));
  mkdirSync("/run/sshd", { recursive: true });
  const hostKey = path.join(dir, "host");
  const clientKey = path.join(dir, "client");
  for (const key of [hostKey, clientKey])
    execFileSync("ssh-keygen", ["-q", "-t", "ed25519", "-N", "", "-f", key]);
  const user = userInfo().username;
  const authorized = path.join(dir, "authorized");
  mkdirSync(authorized);
  copyFileSync(`${clientKey}.pub`, path.join(authorized, user));
  chmodSync(authorized, 0o755);
  const port = await freePort();
  const config = path.join(dir, "sshd_config");
  writeFileSync(
    config,
    `Port ${port}\nListenAddress 127.0.0.1\nHostKey ${hostKey}\nPidFile ${dir}/sshd.pid\n` +
      `AuthorizedKeysFile ${authorized}/%u\nUsePAM yes\nStrictModes no\nPasswordAuthentication no\n` +
      "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\nLogLevel INFO\n" +
      "Subsystem sftp /usr/lib/openssh/sftp-server\n",
  );
  const child = spawn("/usr/sbin/sshd", ["-D", "-e", "-f", config], {
    stdio: ["ignore", "ignore", "pipe"],
  });
  let log = "";
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`sshd did not start: ${log}`)), 15000);
    child.stderr.on("data", (chunk) => {
      log += chunk;
      if (log.includes("Server listening on")) {
        clearTimeout(timer);
        resolve();
      }
    });
    child.once("exit", (code) => reject(new Error(`sshd exited with ${code}: ${log}`)));
  });
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      const ended = new Promise((resolve) => child.once("exit", resolve));
      child.kill("SIGTERM");
      await ended;
    }
    rmSync(dir, { recursive: true, force: true });
  };
  return { port, user, privateKey: readFileSync(clientKey, "utf8"), stop };
}

// The process ids of the sftp-server processes running now, to freeze one.
export function sftpServerPids() {
  try {
    return execFileSync("pgrep", ["-f", "^/usr/lib/openssh/sftp-server"], { encoding: "utf8" })
      .split("\n")
      .filter(Boolean)
      .map(Number);
  } catch {
    return [];
  }
}
