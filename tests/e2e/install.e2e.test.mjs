// The program installed with `cmake --install` into a fresh prefix (with a space in its path): the
// desktop entry and the AppStream data pass their validators, the icon theme holds the icon at the
// sizes docks ask for, and the installed program starts from there, finds its web extension, loads
// its page and names its window by the desktop id.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { programPath, startProgram, waitFor, waitForMainWindow } from "./support/program.mjs";
import { invoke } from "./support/inventory.mjs";

const id = "com.vantorel.app";
const build = path.dirname(programPath);
let prefix;
let program;

before(() => {
  prefix = mkdtempSync(path.join(tmpdir(), "vantorel install "));
  execFileSync("cmake", ["--install", build, "--prefix", prefix], { stdio: "ignore" });
});
after(async () => {
  await program?.stop();
  if (prefix) rmSync(prefix, { recursive: true, force: true });
});

const installed = (...parts) => path.join(prefix, ...parts);
const entryFile = () => installed("share", "applications", `${id}.desktop`);

test("the desktop entry and the AppStream data pass their validators", () => {
  const entry = readFileSync(entryFile(), "utf8");
  execFileSync("desktop-file-validate", [entryFile()]);
  assert.match(entry, new RegExp(`^Exec="${installed("bin", "vantorel")}"$`, "m"));
  assert.match(entry, new RegExp(`^Icon=${id}$`, "m"));
  assert.match(entry, new RegExp(`^StartupWMClass=${id}$`, "m"));
  const metainfo = installed("share", "metainfo", `${id}.metainfo.xml`);
  execFileSync("appstreamcli", ["validate", "--no-net", "--pedantic", metainfo]);
  assert.match(
    readFileSync(metainfo, "utf8"),
    new RegExp(`<launchable type="desktop-id">${id}.desktop<`),
  );
});

test("the icon theme holds the icon at the sizes docks and menus use", () => {
  for (const size of [16, 24, 32, 48, 64, 128, 256, 512]) {
    const png = readFileSync(
      installed("share", "icons", "hicolor", `${size}x${size}`, "apps", `${id}.png`),
    );
    // The PNG header's width and height.
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [size, size], `${size} px`);
  }
  assert.ok(existsSync(installed("share", "icons", "hicolor", "scalable", "apps", `${id}.svg`)));
});

test("the installed program starts, loads its page and names its window by the desktop id", async () => {
  program = await startProgram({ program: installed("bin", "vantorel") });
  const { browser } = program;
  await waitForMainWindow(browser);
  const status = await invoke(browser, "vault_status", {});
  assert.equal(status.initialized, false);
  const windows = await waitFor(
    () => {
      try {
        return execFileSync(
          "xdotool",
          ["search", "--onlyvisible", "--name", "^Olvande Corvantis$"],
          {
            env: program.env,
            encoding: "utf8",
          },
        )
          .trim()
          .split("\n");
      } catch {
        return null;
      }
    },
    { what: "the main window" },
  );
  for (const window of windows) {
    const wmClass = execFileSync(
      "xprop",
      ["-id", window, "-display", program.display, "WM_CLASS"],
      {
        encoding: "utf8",
      },
    );
    assert.match(wmClass, new RegExp(`= "${id}", "${id}"`));
  }
});
