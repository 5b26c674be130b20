// An OpenSSH server on 127.0.0.1 for one test file, with host keys of its own, letting the current user
// in with a key made here and serving SFTP through sftp-server as a process of its own (so that a
// signal can freeze it alone). stop() ends it; sessions() lists the processes it runs for connections.
import { execFileSync } from "node:child_process";
import {
  chmodSync,
  copyFileSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir, userInfo } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { spawnPeer } from "./peer.mjs";
import { freePort } from "./program.mjs";

// The command every session runs, shared with the C++ fixtures.
const sessionScript = path.resolve(
  path.dirname(fileURLToPath(import.meta.url)),
  "..",
  "..",
  "fixtures",
  "sshd_session.sh",
);

export async function startSshd() {
  const dir = mkdtempSync(path.join(tmpdir(), "vantorel-sshd-"));
  // sshd reads the authorised keys as the user it logs in: the folder stays traversable.
  chmodSync(dir, 0o755);
  mkdirSync("/run/sshd", { recursive: true });
  const keygen = (file) =>
    execFileSync("ssh-keygen", ["-q", "-t", "ed25519", "-N", "", "-f", file]);
  keygen(path.join(dir, "host"));
  keygen(path.join(dir, "client"));
  const user = userInfo().username;
  mkdirSync(path.join(dir, "authorized"), { mode: 0o755 });
  copyFileSync(path.join(dir, "client.pub"), path.join(dir, "authorized", user));
  chmodSync(path.join(dir, "authorized", user), 0o644);
  mkdirSync(path.join(dir, "home"), { mode: 0o755 });
  const port = await freePort();
  writeFileSync(
    path.join(dir, "sshd_config"),
    [
      `Port ${port}`,
      "ListenAddress 127.0.0.1",
      `HostKey ${path.join(dir, "host")}`,
      `PidFile ${path.join(dir, "sshd.pid")}`,
      `AuthorizedKeysFile ${path.join(dir, "authorized")}/%u`,
      "UsePAM yes",
      "StrictModes no",
      "PasswordAuthentication no",
      "KbdInteractiveAuthentication no",
      "PermitRootLogin prohibit-password",
      "Subsystem sftp /usr/lib/openssh/sftp-server",
      // Nothing of the account's own start-up runs: its shell finds an empty home and runs only
      // the forced command.
      `SetEnv HOME=${path.join(dir, "home")}`,
      `ForceCommand /bin/sh ${sessionScript}`,
      "PrintMotd no",
      "PrintLastLog no",
      "Banner none",
    ].join("\n") + "\n",
  );
  // Listens on the port; resolves with the listener once it takes connections.
  const listen = async () => {
    const listener = spawnPeer(
      "/usr/sbin/sshd",
      ["-D", "-e", "-f", path.join(dir, "sshd_config")],
      {
        stdio: ["ignore", "ignore", "pipe"],
      },
    );
    let log = "";
    await new Promise((resolve, reject) => {
      listener.stderr.on("data", (chunk) => {
        log += chunk;
        if (log.includes("Server listening on")) resolve();
      });
      listener.once("exit", (code) => reject(new Error(`sshd exited with ${code}: ${log}`)));
    });
    await listener.peerPid;
    return listener;
  };
  // The processes the listener started for its connections.
  const sessionsOf = (listener) => {
    try {
      return execFileSync("pgrep", ["-P", String(listener.pid)], { encoding: "utf8" })
        .split("\n")
        .filter(Boolean);
    } catch {
      return []; // pgrep finds none
    }
  };
  const ended = (listener) => listener.exitCode !== null || listener.signalCode !== null;
  const endListener = async (listener) => {
    if (!ended(listener)) {
      const exited = new Promise((resolve) => listener.once("exit", resolve));
      listener.kill("SIGTERM");
      await exited;
    }
    listener.stderr.destroy();
  };
  let child = await listen();

  return {
    port,
    user,
    clientKey: readFileSync(path.join(dir, "client"), "utf8"),
    // The pids of the processes sshd started for its connections.
    sessions: () => sessionsOf(child),
    // The server dies: its connections' processes are killed with the listener, as in a crash.
    end: async () => {
      for (const pid of sessionsOf(child)) {
        try {
          process.kill(Number(pid), "SIGKILL");
        } catch {
          // gone meanwhile
        }
      }
      await endListener(child);
    },
    // Listens again on the same port with the same keys.
    restart: async () => {
      child = await listen();
    },
    stop: async () => {
      await endListener(child);
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// SSH connections (or those of another protocol over SSH) to a started sshd, one a name, that log on
// with its client key, stored as the credential "Schlüssel"; `settings` gives each connection's
// settings by its name. Returns them in the order of the names.
export async function saveSshdConnections(
  save,
  tenantId,
  sshd,
  names,
  settings = () => ({}),
  protocol = "ssh",
) {
  const credential = await save.credential(
    { tenantId, name: "Schlüssel", username: sshd.user, kind: "key" },
    sshd.clientKey,
  );
  const saved = [];
  for (const name of names)
    saved.push(
      await save.connection({
        tenantId,
        name,
        protocol,
        host: "127.0.0.1",
        port: sshd.port,
        credentialId: credential.id,
        settings: settings(name),
      }),
    );
  return saved;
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
