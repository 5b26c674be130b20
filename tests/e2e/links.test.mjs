// The link rule: links asking for a new window go to the desktop's handler; the main view itself never
// leaves the app origin. The handler here is a recorder installed in the test's own XDG folders.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { startProgram, inPage, waitFor, waitForMainWindow } from "./support/program.mjs";

let program;
before(async () => {
  program = await startProgram();
  // Clicks need a shown window.
  await waitForMainWindow(program.browser);
});
after(async () => {
  await program?.stop();
});

const opened = () =>
  existsSync(program.linkLog) ? readFileSync(program.linkLog, "utf8").trim().split("\n") : [];

// Whether a recorder the handler started still runs, and so may not have written its line yet.
function recorderRunning() {
  const script = path.join(program.home.root, "record-link.sh");
  return readdirSync("/proc")
    .filter((entry) => /^\d+$/.test(entry))
    .some((pid) => {
      try {
        return readFileSync(`/proc/${pid}/cmdline`, "utf8").includes(script);
      } catch {
        return false; // gone meanwhile
      }
    });
}

async function addLink(id, href, target) {
  await program.browser.execute(
    (id, href, target) => {
      const a = document.createElement("a");
      a.id = id;
      a.href = href;
      if (target) a.target = target;
      a.textContent = id;
      a.style.cssText =
        "position:fixed;left:10px;top:10px;z-index:99999;font-size:30px;background:#fff";
      document.getElementById("e2e-links")?.remove();
      const box = document.createElement("div");
      box.id = "e2e-links";
      box.append(a);
      document.body.append(box);
    },
    id,
    href,
    target,
  );
  return program.browser.$(`#${id}`);
}

test("a _blank https link opens in the desktop handler and the page stays", async () => {
  const link = await addLink("blank", "https://example.invalid/e2e?x=1", "_blank");
  await link.click();
  await waitFor(() => opened().includes("https://example.invalid/e2e?x=1"), {
    what: "the handler",
  });
  assert.match(await program.browser.getUrl(), /^app:\/\/localhost\//);
  // The handler has the desktop's environment, without what the program set for its WebKit processes.
  const environment = readFileSync(`${program.linkLog}.environ`, "utf8").split("\n");
  assert.ok(environment.includes(`DISPLAY=${program.display}`), "the handler's environment");
  const heapBudget = environment.find((line) => line.startsWith("JSC_gcMaxHeapSize="));
  const ours = process.env.JSC_gcMaxHeapSize;
  assert.equal(heapBudget, ours === undefined ? undefined : `JSC_gcMaxHeapSize=${ours}`);
});

test("links the rule does not take open nothing and do not navigate the main view away", async () => {
  const before = opened().length;
  for (const [id, href, target] of [
    ["plain", "https://example.invalid/plain", null],
    ["file", "file:///etc/hostname", "_blank"],
    ["script", "javascript:void(0)", "_blank"],
  ]) {
    const link = await addLink(id, href, target);
    await link.click();
  }
  // Whatever the clicks asked for went ahead of this address on the same connection, and the
  // handler is started for one address at a time: once this one is written and no recorder runs,
  // theirs would have been written too.
  const after = "https://example.invalid/after";
  const reply = await inPage(program.browser, (ipc, url) => ipc.opener.openUrl(url), after);
  assert.equal(reply.fulfilled, true, reply.reason);
  await waitFor(() => opened().includes(after) && !recorderRunning(), { what: "the handler" });
  assert.deepEqual(opened().slice(before), [after]);
  assert.match(await program.browser.getUrl(), /^app:\/\/localhost\//);
  assert.equal(await program.browser.execute(() => typeof window.__VANTOREL_IPC__), "object");
});

test('the opener refuses an "open with" program and addresses other than web, mail and phone', async () => {
  const withProgram = await inPage(program.browser, (ipc) =>
    ipc.invoke("plugin:opener|open_url", {
      url: "https://example.invalid/with",
      with: "/usr/bin/xterm",
    }),
  );
  assert.equal(withProgram.fulfilled, false);
  const ftp = await inPage(program.browser, (ipc) => ipc.opener.openUrl("ftp://example.invalid/"));
  assert.deepEqual(ftp, {
    fulfilled: false,
    reason: "Diese Adresse kann nicht geöffnet werden: ftp://example.invalid/",
  });
  const mail = await inPage(program.browser, (ipc) =>
    ipc.opener.openUrl("mailto:support@example.invalid"),
  );
  assert.equal(mail.fulfilled, true, mail.reason);
  await waitFor(() => opened().includes("mailto:support@example.invalid"), {
    what: "the mail handler",
  });
  assert.ok(!opened().includes("https://example.invalid/with"));
});
