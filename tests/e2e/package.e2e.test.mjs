// The Debian package, built here with CPack from the configured build: its control fields, its files
// against what the install rule installs under /usr, lintian's verdict, and the program unpacked from
// it, which starts from its menu entry's command and loads its page.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import {
  lstatSync,
  mkdtempSync,
  openSync,
  readFileSync,
  readSync,
  closeSync,
  readdirSync,
  rmSync,
} from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { programPath, startProgram, waitForMainWindow } from "./support/program.mjs";
import { invoke } from "./support/inventory.mjs";

const build = path.dirname(programPath);
const version = "1.1.6";
const docs = ["usr/share/doc/vantorel/changelog.gz", "usr/share/doc/vantorel/copyright"];
let work;
let deb;
let unpacked;
let installed;
let program;

before(() => {
  work = mkdtempSync(path.join(tmpdir(), "vantorel-package-"));
  const arch = execFileSync("dpkg", ["--print-architecture"], { encoding: "utf8" }).trim();
  // CPack's errors reach the test's output; its progress does not.
  execFileSync("cpack", ["--config", path.join(build, "CPackConfig.cmake"), "-B", work], {
    cwd: build,
  });
  deb = path.join(work, `vantorel_${version}_${arch}.deb`);
  unpacked = path.join(work, "unpacked");
  execFileSync("dpkg-deb", ["-x", deb, unpacked]);
  installed = path.join(work, "installed");
  execFileSync("cmake", ["--install", build, "--prefix", "/usr"], {
    env: { ...process.env, DESTDIR: installed },
    stdio: "ignore",
  });
});
after(async () => {
  await program?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

// The control file's fields; a continued field keeps its lines.
function controlFields() {
  const fields = {};
  let last;
  for (const line of execFileSync("dpkg-deb", ["-f", deb], { encoding: "utf8" }).split("\n")) {
    const field = /^([A-Za-z-]+): ?(.*)$/.exec(line);
    if (field) fields[(last = field[1])] = field[2];
    else if (line.startsWith(" ") && last) fields[last] += "\n" + line;
  }
  return fields;
}

// Package names of a relation field ("a (>= 1), b | c" gives a, b, c).
const relationNames = (field) =>
  field
    .split(/[,|]/)
    .map((entry) => entry.trim().split(/[\s(:]/)[0])
    .filter(Boolean);

// Files and symbolic links below root, as paths relative to it.
function files(root, dir = root) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    return entry.isDirectory() ? files(root, full) : [path.relative(root, full)];
  });
}

function isElf(file) {
  if (!lstatSync(file).isFile()) return false;
  const fd = openSync(file, "r");
  const magic = Buffer.alloc(4);
  readSync(fd, magic, 0, 4, 0);
  closeSync(fd);
  return magic.equals(Buffer.from([0x7f, 0x45, 0x4c, 0x46]));
}

test("the control file names the package, its version and description, and depends on run-time packages only", () => {
  const fields = controlFields();
  assert.equal(fields.Package, "vantorel");
  assert.equal(fields.Version, version);
  assert.equal(
    fields.Architecture,
    execFileSync("dpkg", ["--print-architecture"], { encoding: "utf8" }).trim(),
  );
  const [synopsis, ...extended] = fields.Description.split("\n");
  assert.equal(synopsis, "Velbris Corvantis - Fernwartung: SSH, SFTP, RDP, VNC");
  assert.ok(extended.join("").trim().length > 0, "an extended description");
  const depends = relationNames(fields.Depends ?? "");
  assert.ok(depends.includes("libwebkit2gtk-4.1-0"), fields.Depends);
  const buildOnly = depends.filter((name) =>
    /-dev$|^(gcc|g\+\+|cpp|clang|build-essential|cmake|ninja-build|pkg-config|nodejs|npm)(-\d+)?$/.test(
      name,
    ),
  );
  assert.deepEqual(buildOnly, [], fields.Depends);
});

// The package that holds each of the given paths, by dpkg's records.
function owners(paths) {
  const run = spawnSync("dpkg", ["-S", ...paths], { encoding: "utf8" });
  return new Map(
    [...run.stdout.matchAll(/^([^:\s]+)(?::\S+)?: (.+)$/gm)].map((match) => [match[2], match[1]]),
  );
}

test("every library that a shipped binary links comes from a package in Depends", () => {
  const depends = new Set(relationNames(controlFields().Depends ?? ""));
  const binaries = files(unpacked).filter((file) => isElf(path.join(unpacked, file)));
  assert.deepEqual(binaries.sort(), [
    "usr/bin/vantorel",
    "usr/lib/vantorel/web-extensions/libvantorel-web-extension.so",
  ]);
  for (const binary of binaries.map((file) => path.join(unpacked, file))) {
    const needed = [
      ...execFileSync("readelf", ["-d", binary], { encoding: "utf8" }).matchAll(
        /\(NEEDED\).*\[(.+)\]/g,
      ),
    ].map((match) => match[1]);
    assert.ok(needed.length > 0, binary);
    const resolved = new Map(
      [...execFileSync("ldd", [binary], { encoding: "utf8" }).matchAll(/^\s*(\S+) => (\S+)/gm)].map(
        (match) => [match[1], match[2]],
      ),
    );
    const paths = needed.map((library) => {
      const where = resolved.get(library);
      assert.ok(where && where !== "not", `${path.basename(binary)}: ${library} is not found`);
      return where;
    });
    // Debian 12 records some libraries under /lib, some under /usr/lib.
    const other = (where) => (where.startsWith("/usr/") ? where.slice(4) : `/usr${where}`);
    const found = new Map([...owners(paths), ...owners(paths.map(other))]);
    needed.forEach((library, i) => {
      const owner = found.get(paths[i]) ?? found.get(other(paths[i]));
      assert.ok(owner, `${library} (${paths[i]}) belongs to no package`);
      assert.ok(depends.has(owner), `${path.basename(binary)} links ${library} of ${owner}`);
    });
  }
});

test("the package holds what the install rule installs under /usr, plus its copyright and changelog", () => {
  const packaged = files(unpacked).sort();
  const rule = files(installed);
  assert.deepEqual(packaged, [...rule, ...docs].sort());
  for (const file of rule) {
    const source = path.join(installed, file);
    // The package's binaries are stripped; everything else is the same file.
    if (isElf(source)) continue;
    assert.ok(readFileSync(path.join(unpacked, file)).equals(readFileSync(source)), file);
  }
  assert.match(readFileSync(path.join(unpacked, docs[1]), "utf8"), /^Copyright: /m);
});

test("lintian finds no error in the package", () => {
  const run = spawnSync("lintian", ["--tag-display-limit", "0", deb], { encoding: "utf8" });
  assert.ok(run.status !== null && !run.error, `lintian did not run: ${run.error ?? run.signal}`);
  const errors = run.stdout.split("\n").filter((line) => line.startsWith("E: "));
  assert.deepEqual(errors, [], run.stdout);
  assert.equal(run.status, 0, run.stdout + run.stderr);
});

test("the program unpacked from the package starts from its menu entry's command and loads its page", async () => {
  const entry = readFileSync(
    path.join(unpacked, "usr/share/applications/com.vantorel.app.desktop"),
    "utf8",
  );
  const exec = /^Exec="(.+)"$/m.exec(entry)?.[1];
  assert.equal(exec, "/usr/bin/vantorel");
  program = await startProgram({ program: path.join(unpacked, exec) });
  await waitForMainWindow(program.browser);
  const status = await invoke(program.browser, "vault_status", {});
  assert.equal(status.initialized, false);
});
