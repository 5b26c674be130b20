// See run.sh. Drives the real program through WebDriver, as the end-to-end tests do.
import { spawn } from "node:child_process";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { randomBytes } from "node:crypto";
import { startProgram, waitFor } from "../../tests/e2e/support/program.mjs";
import { button } from "../../tests/e2e/support/ui.mjs";
import { row, setUpInventory } from "../../tests/e2e/support/inventory.mjs";
import { startSshd } from "../../tests/e2e/support/sshd.mjs";

const MIB = 1024 * 1024;
const total = 64 * MIB;
// Typed into the shell key by key: no space and no doubled character (see the SSH end-to-end test).
const folder = "/tmp/vtbench";

function textFile() {
  rmSync(folder, { recursive: true, force: true });
  mkdirSync(folder);
  const line = 77; // 76 base64 characters and a line feed
  const base64 = randomBytes((total / line) * 57).toString("base64");
  const lines = [];
  for (let at = 0; at < base64.length; at += 76) lines.push(base64.slice(at, at + 76));
  writeFileSync(`${folder}/text`, lines.join("\n") + "\n");
}

// The same text streamed by `ssh -tt … cat` to /dev/null, over and over until stopped: the load that
// showing SSH output puts on this machine (server, pty, client), without the view.
function sshBeside(sshd) {
  const key = `${folder}/client`;
  writeFileSync(key, sshd.clientKey, { mode: 0o600 });
  const ssh = [
    "ssh -tt -F /dev/null -c chacha20-poly1305@openssh.com -o BatchMode=yes",
    "-o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR",
    `-i ${key} -p ${sshd.port} ${sshd.user}@127.0.0.1 cat ${folder}/text`,
  ].join(" ");
  const loop = spawn("bash", ["-c", `while ${ssh} > /dev/null; do :; done`], {
    stdio: "ignore",
    detached: true,
  });
  return {
    stop: () => {
      if (loop.exitCode !== null) throw new Error("ssh -tt beside the view failed");
      process.kill(-loop.pid);
    },
  };
}

// The view of one connection, opened from the navigator: from its first output byte to the end
// mark parsed.
async function measureView(browser, name, connectionId, firstOfHost) {
  await (await row(browser, name)).doubleClick();
  if (firstOfHost) await (await button(browser, "Vertrauen & verbinden")).click();
  await waitFor(
    () =>
      browser.execute(
        (id) =>
          !!window.__VANTOREL_TERMINAL__?.(id)?.term.element?.contains(document.activeElement),
        connectionId,
      ),
    { what: `the terminal of ${name}`, timeout: 20000 },
  );
  await browser.keys([...`cat$IFS${folder}/text;echo$IFS"fertig-$[6*7]"\n`]);
  return browser.executeAsync((id, done) => {
    const probe = window.__VANTOREL_TERMINAL__(id);
    const ended = () => {
      const buffer = probe.term.buffer.active;
      for (let row = buffer.length - 1; row >= Math.max(0, buffer.length - 4); row--)
        if (buffer.getLine(row)?.translateToString(true) === "fertig-42") return true;
      return false;
    };
    const timer = setInterval(() => {
      if (!ended()) return;
      clearInterval(timer);
      const at = performance.now();
      done({
        bytes: probe.received,
        seconds: (at - probe.firstAt) / 1000,
        channelSeconds: (probe.lastAt - probe.firstAt) / 1000,
        mostQueued: probe.mostQueued,
        renderer: probe.webgl ? "WebGL" : "DOM",
      });
    }, 10);
  }, connectionId);
}

// A bare emulator of the same kind, size and options over the view, written as many bytes of the
// same kind of text from memory in messages of the channel's size; with the view's WebGL add-on or
// the default renderer.
function measureBare(browser, connectionId, bytes, webgl) {
  return browser.executeAsync(
    (id, bytes, webgl, done) => {
      const { term, webgl: viewWebgl } = window.__VANTOREL_TERMINAL__(id);
      const place = term.element.getBoundingClientRect();
      const host = document.createElement("div");
      Object.assign(host.style, {
        position: "fixed",
        left: `${place.left}px`,
        top: `${place.top}px`,
        width: `${place.width}px`,
        height: `${place.height}px`,
        zIndex: "100",
      });
      document.body.append(host);
      const Bare = term.constructor;
      const other = new Bare({ ...term.options, cols: term.cols, rows: term.rows });
      other.open(host);
      if (webgl) other.loadAddon(new viewWebgl.constructor());
      const alphabet = new TextEncoder().encode(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/",
      );
      const message = new Uint8Array(64 * 1024);
      for (let i = 0; i < message.length; i++) {
        const column = i % 78;
        message[i] = column === 76 ? 13 : column === 77 ? 10 : alphabet[(i * 7919) % 64];
      }
      const start = performance.now();
      let written = 0;
      const next = () => {
        if (written >= bytes) {
          other.write(new Uint8Array(0), () => {
            const seconds = (performance.now() - start) / 1000;
            other.dispose();
            host.remove();
            done({ seconds });
          });
          return;
        }
        written += message.length;
        // As the view does: callbacks keep about a megabyte in flight.
        other.write(message.slice(), written % (1024 * 1024) === 0 ? next : undefined);
        if (written % (1024 * 1024) !== 0) next();
      };
      next();
    },
    connectionId,
    bytes,
    webgl,
  );
}

const sshd = await startSshd();
const program = await startProgram();
try {
  textFile();
  const { browser } = program;
  await browser.setTimeout({ script: 10 * 60 * 1000 });
  const ids = {};
  await setUpInventory(browser, "Nordlicht-2026", async (save) => {
    const tenant = await save.tenant({ name: "Messung" });
    const credential = await save.credential(
      {
        tenantId: tenant.id,
        name: "Schlüssel",
        username: sshd.user,
        kind: "key",
      },
      sshd.clientKey,
    );
    for (const [name, settings] of [
      ["Server", {}],
      ["Server ohne Hervorhebung", { highlight: false }],
    ]) {
      const connection = await save.connection({
        tenantId: tenant.id,
        name,
        protocol: "ssh",
        host: "127.0.0.1",
        port: sshd.port,
        credentialId: credential.id,
        settings,
      });
      ids[name] = connection.id;
    }
  });
  const view = await measureView(browser, "Server", ids.Server, true);
  const bare = await measureBare(browser, ids.Server, view.bytes, false);
  const bareWebgl =
    view.renderer === "WebGL" ? await measureBare(browser, ids.Server, view.bytes, true) : null;
  const load = sshBeside(sshd);
  const loaded = await measureBare(
    browser,
    ids.Server,
    view.bytes,
    view.renderer === "WebGL",
  ).finally(load.stop);
  const plainName = "Server ohne Hervorhebung";
  const plain = await measureView(browser, plainName, ids[plainName], false);

  const rate = (bytes, seconds) => (bytes / MIB / seconds).toFixed(1);
  const viewRate = view.bytes / view.seconds;
  const bareRate = view.bytes / bare.seconds;
  console.log(
    `${(view.bytes / MIB).toFixed(1)} MiB of SSH output (a pty's line ends), view renderer ${view.renderer}`,
  );
  console.log(
    `view, from the first byte to the end parsed:  ${rate(view.bytes, view.seconds)} MiB/s`,
  );
  console.log(
    `view without the output highlighter:          ${rate(plain.bytes, plain.seconds)} MiB/s`,
  );
  console.log(
    `bare xterm.js from memory, default renderer:  ${rate(view.bytes, bare.seconds)} MiB/s`,
  );
  if (bareWebgl)
    console.log(
      `bare xterm.js from memory, WebGL renderer:    ${rate(view.bytes, bareWebgl.seconds)} MiB/s`,
    );
  console.log(
    `bare, same renderer, while ssh -tt cat runs:  ${rate(view.bytes, loaded.seconds)} MiB/s`,
  );
  console.log(
    `channel alone (first to last message):        ${rate(view.bytes, view.channelSeconds)} MiB/s`,
  );
  console.log(`most bytes queued for the emulator:           ${view.mostQueued}`);
  console.log(`ratio view/bare: ${(viewRate / bareRate).toFixed(2)} (target at least 0.80)`);
  console.log(
    `ratio view/bare under the same SSH load: ${(viewRate / (view.bytes / loaded.seconds)).toFixed(2)}`,
  );
} finally {
  await program.stop();
  await sshd.stop();
  rmSync(folder, { recursive: true, force: true });
}
