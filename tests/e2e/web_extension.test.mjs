// The channel extension of the main view: loaded into the main view's web process only, found beside
// the executable, and required.
import { test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { programPath, startPlainProgram, waitFor } from "./support/program.mjs";

const extension = "libvantorel-web-extension.so";

// The web processes the program started, each with whether it has the extension loaded.
function webProcessesOf(pid) {
  const children = readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8").trim().split(/\s+/);
  const processes = [];
  for (const child of children.filter(Boolean)) {
    try {
      if (!readFileSync(`/proc/${child}/comm`, "utf8").startsWith("WebKitWebProces")) continue;
      processes.push({
        pid: child,
        extension: readFileSync(`/proc/${child}/maps`, "utf8").includes(extension),
      });
    } catch {
      // gone meanwhile
    }
  }
  return processes;
}

test("the extension is in the main view's web process only; the splash's has none", async () => {
  const program = await startPlainProgram();
  try {
    // The splash shows for five seconds; its view and the main view each have a web process by then.
    const processes = await waitFor(
      () => {
        const found = webProcessesOf(program.child.pid);
        return found.length >= 2 && found.some((p) => p.extension) ? found : null;
      },
      { timeout: 15000, what: "the web processes of the main view and the splash" },
    );
    assert.equal(processes.filter((p) => p.extension).length, 1, JSON.stringify(processes));
  } finally {
    await program.stop();
  }
});

test("without the extension beside the executable the start fails with a clear message", async () => {
  const folder = mkdtempSync(path.join(tmpdir(), "vantorel-no-extension-"));
  const binary = path.join(folder, "vantorel");
  copyFileSync(programPath, binary);
  const program = await startPlainProgram({ binary });
  try {
    const end = await program.exited;
    assert.notEqual(end.code, 0);
    assert.match(
      end.stderr,
      new RegExp(`the web extension ${path.join(folder, "web-extensions", extension)} is missing`),
    );
  } finally {
    await program.stop();
    rmSync(folder, { recursive: true, force: true });
  }
});
