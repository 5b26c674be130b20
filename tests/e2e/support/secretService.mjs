// A gnome-keyring Secret Service on the test's own session bus, with an unlocked login keyring,
// so that the remembered vault key is stored as on a real desktop.
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { spawnPeer } from "./peer.mjs";
import { waitFor } from "./program.mjs";

const keyringPassword = "vantorel-test";

function busCall(bus, args) {
  try {
    return execFileSync("gdbus", ["call", "--session", ...args], {
      env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus },
      encoding: "utf8",
      stdio: ["ignore", "pipe", "ignore"],
      timeout: 2000,
    });
  } catch {
    return "";
  }
}

// Asking the name's owner first: a call to the service itself would let the bus start a second,
// locked keyring of its own.
function serviceReady(bus) {
  const owned = busCall(bus, [
    "--dest",
    "org.freedesktop.DBus",
    "--object-path",
    "/org/freedesktop/DBus",
    "--method",
    "org.freedesktop.DBus.NameHasOwner",
    "org.freedesktop.secrets",
  ]);
  if (!owned.includes("true")) return false;
  const alias = busCall(bus, [
    "--dest",
    "org.freedesktop.secrets",
    "--object-path",
    "/org/freedesktop/secrets",
    "--method",
    "org.freedesktop.Secret.Service.ReadAlias",
    "default",
  ]);
  const collection = /objectpath '([^']*)'/.exec(alias)?.[1];
  return collection !== undefined && collection !== "/";
}

// Returns the daemon's process; the caller stops it with the rest of the program's peers.
export async function startSecretService(bus, root) {
  const dir = (sub) => path.join(root, "keyring", sub);
  for (const sub of ["home", "data", "config", "cache", "runtime"])
    mkdirSync(dir(sub), { recursive: true, mode: 0o700 });
  const keyring = spawnPeer(
    "gnome-keyring-daemon",
    ["--foreground", "--components=secrets", "--unlock"],
    {
      env: {
        PATH: process.env.PATH,
        HOME: dir("home"),
        XDG_DATA_HOME: dir("data"),
        XDG_CONFIG_HOME: dir("config"),
        XDG_CACHE_HOME: dir("cache"),
        XDG_RUNTIME_DIR: dir("runtime"),
        DBUS_SESSION_BUS_ADDRESS: bus,
      },
      stdio: ["pipe", "ignore", "ignore"],
    },
  );
  // --unlock reads the login keyring's password up to the end of its input.
  keyring.stdin.end(keyringPassword);
  try {
    await waitFor(
      () => {
        if (keyring.exitCode !== null)
          throw new Error(`gnome-keyring-daemon exited with ${keyring.exitCode}`);
        return serviceReady(bus);
      },
      { timeout: 15000, interval: 200, what: "the Secret Service" },
    );
  } catch (error) {
    keyring.kill("SIGTERM");
    throw error;
  }
  return keyring;
}
