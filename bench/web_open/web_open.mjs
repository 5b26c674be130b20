// The time from web_open to the first finished load of the log-in page (its "web://nav" with loading
// false), against the reference program loading the same page, both with a fresh profile, on the
// same display. Prints both times and their ratio (at most 1.25 is the goal).
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startProgram, inPage, waitForMainWindow } from "../../tests/e2e/support/program.mjs";
import { saveWebConnection } from "../../tests/e2e/support/web_session.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const reference = path.resolve(
  process.env.WEB_OPEN_REFERENCE ?? path.join(here, "../../build/web_open_reference"),
);

const fixture = spawn(
  "python3",
  [path.join(here, "../../tests/e2e/support/web_fixture.py"), "admin", "pw"],
  {
    stdio: ["pipe", "pipe", "inherit"],
  },
);
const ports = JSON.parse(
  await new Promise((resolve) => {
    let text = "";
    fixture.stdout.on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(text.split("\n")[0]);
    });
  }),
);
const address = `http://127.0.0.1:${ports.main}/login`;
const program = await startProgram({ asUsersRunIt: true });
try {
  const { browser } = program;
  await waitForMainWindow(browser);
  const connection = await saveWebConnection(browser, "bench-password-1", address);
  const measured = await inPage(
    browser,
    (ipc, connectionId) =>
      new Promise((resolve, reject) => {
        let started = 0;
        const stop = ipc.listen("web://nav", (event) => {
          if (event.payload.sessionId !== "bench" || event.payload.loading) return;
          resolve(performance.now() - started);
        });
        started = performance.now();
        ipc
          .invoke("web_open", { sessionId: "bench", connectionId, bounds: [0, 80, 1000, 600] })
          .catch(reject);
        void stop;
      }),
    connection,
  );
  if (!measured.fulfilled) throw new Error(measured.reason);
  const profile = mkdtempSync(path.join(tmpdir(), "web-open-reference-"));
  const referenceMs = Number(
    execFileSync(reference, [profile, address], { env: program.env, encoding: "utf8" }).trim(),
  );
  rmSync(profile, { recursive: true, force: true });
  const ratio = measured.value / referenceMs;
  console.log(
    `web_open ${measured.value.toFixed(1)} ms, reference ${referenceMs.toFixed(1)} ms, ratio ${ratio.toFixed(2)}`,
  );
} finally {
  await program.stop();
  fixture.kill();
}
