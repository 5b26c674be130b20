// The real program after an SSH key login, the tab closed and the vault locked: a core image of its
// own process (not of WebKit's web and network processes) holds nothing of the key, the data key or
// the password key. The vault and the credential are made beforehand by vantorel-ipc, so the key
// never passes the page and any copy found is the back end's or a library's below it, not one that
// WebKit or JavaScriptCore made on the way from the page. The master password is typed into the
// page, so WebKit's copies of it in this process cannot be told from ours: it is not sought here
// (tests/core_image seeks it in the harness).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { programPath, startProgram, waitFor } from "./support/program.mjs";
import { spawnPeer } from "./support/peer.mjs";
import { button, textShown } from "./support/ui.mjs";
import { invoke, row, showWorkArea } from "./support/inventory.mjs";
import { startSshd } from "./support/sshd.mjs";

const master = "Nordlicht-2026-Kernabbild";
const build = path.dirname(programPath);

// Runs vantorel-ipc on the data folder and answers each request in turn; ends it with end().
function startHarness(dataDir) {
  const child = spawnPeer(path.join(build, "vantorel-ipc"), [], {
    env: { ...process.env, VANTOREL_DATA_DIR: dataDir },
    stdio: ["pipe", "pipe", "ignore"],
  });
  const waiting = new Map();
  createInterface({ input: child.stdout }).on("line", (line) => {
    const reply = JSON.parse(line);
    waiting.get(reply.id)?.(reply);
    waiting.delete(reply.id);
  });
  let next = 0;
  return {
    call: (cmd, args = {}) =>
      new Promise((resolve, reject) => {
        const id = ++next;
        waiting.set(id, (reply) =>
          reply.ok ? resolve(reply.value) : reject(new Error(`${cmd}: ${reply.error}`)),
        );
        child.stdin.write(`${JSON.stringify({ id, cmd, args })}\n`);
      }),
    end: () =>
      new Promise((resolve) => {
        child.once("exit", resolve);
        child.stdin.end();
      }),
  };
}

let sshd;
let program;
let root;
before(async () => {
  sshd = await startSshd();
  root = mkdtempSync(path.join(tmpdir(), "vantorel-core-image-"));
  const dataDir = path.join(root, "data");
  const harness = startHarness(dataDir);
  await harness.call("vault_setup", { password: master, remember: false });
  const tenant = await harness.call("tenant_save", { tenant: { id: "", name: "Nordwerk" } });
  const credential = await harness.call("credential_save", {
    credential: {
      id: "",
      tenantId: tenant.id,
      name: "Schlüssel",
      username: sshd.user,
      kind: "key",
    },
    secret: sshd.clientKey,
    passphrase: null,
  });
  await harness.call("connection_save", {
    connection: {
      id: "",
      tenantId: tenant.id,
      name: "Linux-Server",
      protocol: "ssh",
      host: "127.0.0.1",
      port: sshd.port,
      credentialId: credential.id,
      settings: {},
    },
  });
  assert.equal(await harness.end(), 0);
  program = await startProgram({ env: () => ({ VANTOREL_DATA_DIR: dataDir }) });
});
after(async () => {
  await program?.stop();
  await sshd?.stop();
  if (root) rmSync(root, { recursive: true, force: true });
});

// The lines of the key's base64 body, each a piece a copy may hold.
const keyPieces = (text) =>
  text
    .split("\n")
    .filter((line) => line && !line.startsWith("-----"))
    .map((line) => `OpenSSH ed25519 key\t${line}`);

test("after a key login, the tab's close and lock, the program's own image holds no key", async () => {
  const { browser } = program;
  await invoke(browser, "vault_unlock", { password: master, remember: false });
  await showWorkArea(browser);
  await (await row(browser, "Linux-Server")).doubleClick();
  await textShown(browser, "Vertrauen & verbinden");
  await (await button(browser, "Vertrauen & verbinden")).click();
  await waitFor(async () => sshd.sessions().length > 0, { what: "the server's session" });
  await (await button(browser, "„Linux-Server“ trennen")).click();
  await waitFor(async () => sshd.sessions().length === 0, {
    what: "the server's session to end",
    timeout: 20000,
  });
  await invoke(browser, "vault_lock", {});

  const secrets = path.join(root, "secrets.txt");
  writeFileSync(secrets, `${keyPieces(sshd.clientKey).join("\n")}\n`);
  const masterFile = path.join(root, "master.txt");
  writeFileSync(masterFile, master);
  const search = spawnSync(
    path.join(build, "core_image_find"),
    [String(program.programPid()), secrets, path.join(root, "data"), masterFile],
    { encoding: "utf8" },
  );
  assert.equal(search.status, 0, `${search.stdout}${search.stderr}`);
});
