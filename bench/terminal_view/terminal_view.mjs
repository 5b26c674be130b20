// See run.sh. Drives the real program through WebDriver, as the end-to-end tests do.
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { randomBytes } from "node:crypto";
import { startProgram, waitFor } from "../../tests/e2e/support/program.mjs";
import { button } from "../../tests/e2e/support/ui.mjs";
import { invoke, row, setUpInventory } from "../../tests/e2e/support/inventory.mjs";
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

const sshd = await startSshd();
const program = await startProgram();
try {
  textFile();
  const { browser } = program;
  await browser.setTimeout({ script: 10 * 60 * 1000 });
  let connectionId;
  await setUpInventory(browser, "Nordlicht-2026", async (save) => {
    const tenant = await save.tenant({ name: "Messung" });
    const credential = await invoke(browser, "credential_save", {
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
    const connection = await save.connection({
      tenantId: tenant.id,
      name: "Server",
      protocol: "ssh",
      host: "127.0.0.1",
      port: sshd.port,
      credentialId: credential.id,
    });
    connectionId = connection.id;
  });
  await (await row(browser, "Server")).doubleClick();
  await (await button(browser, "Vertrauen & verbinden")).click();
  await waitFor(() => browser.execute(() => !!document.activeElement?.closest(".xterm")), {
    what: "the terminal",
    timeout: 20000,
  });
  await browser.keys([...`cat$IFS${folder}/text;echo$IFS"fertig-$[6*7]"\n`]);

  // The view: from its first output byte to the end mark parsed.
  const view = await browser.executeAsync((id, done) => {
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
      });
    }, 10);
  }, connectionId);

  // A bare emulator of the same kind, size and options over the view, written as many bytes of the
  // same kind of text from memory in messages of the channel's size.
  const bare = await browser.executeAsync(
    (id, bytes, done) => {
      const { term } = window.__VANTOREL_TERMINAL__(id);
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
    view.bytes,
  );

  const rate = (bytes, seconds) => bytes / MIB / seconds;
  const viewRate = rate(view.bytes, view.seconds);
  const bareRate = rate(view.bytes, bare.seconds);
  console.log(`${(view.bytes / MIB).toFixed(1)} MiB of SSH output (a pty's line ends)`);
  console.log(`view, from the first byte to the end parsed: ${viewRate.toFixed(1)} MiB/s`);
  console.log(`bare xterm.js from memory, same page:        ${bareRate.toFixed(1)} MiB/s`);
  console.log(
    `channel alone (first to last message):       ${rate(view.bytes, view.channelSeconds).toFixed(1)} MiB/s`,
  );
  console.log(`most bytes queued for the emulator:          ${view.mostQueued}`);
  console.log(`ratio view/bare: ${(viewRate / bareRate).toFixed(2)} (target at least 0.80)`);
} finally {
  await program.stop();
  await sshd.stop();
  rmSync(folder, { recursive: true, force: true });
}
