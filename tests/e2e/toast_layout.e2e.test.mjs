// The error toast of a download from a loopback sshd into a local folder whose path is 4,000 bytes
// long, in the real program at the desktop's scalings: its message names the whole path, and the
// toast keeps to a few lines (the rest scrolls inside it) and leaves the window's buttons in the
// title bar uncovered and clickable.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { startProgram, waitFor } from "./support/program.mjs";
import { setUpInventory } from "./support/inventory.mjs";
import { clickAt, runFromPalette } from "./support/keyboard.mjs";
import { saveSshdConnections, startSshd } from "./support/sshd.mjs";
import { button, shown } from "./support/ui.mjs";

let sshd;
let work;
let remote;
let deep;

before(async () => {
  sshd = await startSshd();
  work = mkdtempSync(path.join(tmpdir(), "vantorel-e2e-toast-"));
  chmodSync(work, 0o755);
  remote = path.join(work, "remote");
  mkdirSync(remote);
  writeFileSync(path.join(remote, "eins.txt"), "eins\n");
  // A local folder of 4,000 bytes in which the file's name is taken by a folder: replacing it fails
  // with a message that names the whole path.
  deep = path.join(work, "l");
  while (deep.length + 201 <= 4000) deep = path.join(deep, "d".repeat(200));
  deep = path.join(deep, "e".repeat(4000 - deep.length - 1));
  assert.equal(Buffer.byteLength(deep), 4000);
  mkdirSync(path.join(deep, "eins.txt"), { recursive: true });
});
after(async () => {
  await sshd?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

const scalings = [
  { name: "100 %" },
  {
    name: "200 % window, 150 % text",
    env: { GDK_SCALE: "2", GDK_DPI_SCALE: "1.5" },
    screen: "3840x2160x24",
  },
];

// The error toast's box and its message's lines, and for each window button its box and whether a
// click at its middle reaches it.
const layout = (browser) =>
  browser.execute(() => {
    const toast = document.querySelector('[data-toast="error"]');
    const message = toast.querySelector("p");
    const box = (element) => {
      const r = element.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    };
    const lineHeight = parseFloat(getComputedStyle(message).lineHeight);
    const buttons = ["Minimieren", "Maximieren", "Wiederherstellen", "Schließen"]
      .map((label) => document.querySelector(`button[aria-label="${label}"]`))
      .filter(Boolean)
      .map((element) => {
        const b = box(element);
        const hit = document.elementFromPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
        return {
          label: element.getAttribute("aria-label"),
          box: b,
          reached: element.contains(hit),
        };
      });
    return {
      toast: box(toast),
      text: message.textContent,
      lines: message.clientHeight / lineHeight,
      scrolls: message.scrollHeight > message.clientHeight,
      buttons,
    };
  });

const overlaps = (a, b) =>
  a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

for (const scaling of scalings) {
  test(`a toast naming a 4,000-byte path keeps to a few lines and clear of the window's buttons (${scaling.name})`, async () => {
    const program = await startProgram({ env: () => scaling.env ?? {}, screen: scaling.screen });
    try {
      const { browser } = program;
      await setUpInventory(browser, "Nordlicht-2026", async (save) => {
        const tenant = await save.tenant({ name: "Nordwerk" });
        await saveSshdConnections(
          save,
          tenant.id,
          sshd,
          ["Dateiablage"],
          () => ({ remotePath: remote, localPath: deep }),
          "sftp",
        );
      });
      // By keys and real clicks, which land where they should at every window scale.
      await runFromPalette(program, "Dateiablage");
      await clickAt(program, await button(browser, "Vertrauen & verbinden"));
      await clickAt(
        program,
        await shown(
          browser,
          `//*[@data-file-pane="remote"]//*[@role="option"][.//span[normalize-space(.)="eins.txt"]]`,
          "eins.txt on the server",
        ),
      );
      await browser.keys("F5");
      // "Ersetzen" has the focus.
      await shown(
        browser,
        '//*[normalize-space(text())="Dateien bereits vorhanden"]',
        "the question",
      );
      await browser.keys("Enter");
      await shown(browser, '//*[@data-toast="error"]', "the error toast");
      // Laid out once its pop-in has ended.
      let seen;
      await waitFor(
        async () => {
          const now = await layout(browser);
          const same = JSON.stringify(now) === JSON.stringify(seen);
          seen = now;
          return same;
        },
        { what: "the toast at rest", interval: 300 },
      );
      const { toast, text, lines, scrolls, buttons } = seen;
      assert.ok(text.includes(deep), `the toast names the path: ${text.slice(0, 300)}`);
      console.log(
        `${scaling.name}: a message of ${text.length} characters in ${lines} lines${scrolls ? ", the rest scrolling" : ""}`,
      );
      assert.equal(buttons.length, 3);
      assert.deepEqual(
        buttons.filter((b) => overlaps(b.box, toast) || !b.reached).map((b) => b.label),
        [],
        `the toast ${JSON.stringify(toast)} covers buttons ${JSON.stringify(buttons)}`,
      );
      assert.ok(lines <= 6, `the message shows ${lines} lines`);
    } finally {
      await program.stop();
    }
  });
}
