// Run after each install (npm's postinstall): xterm.js 6.0.0 gives a line recycled at the top of a
// full scrollback two new empty maps for its combined characters and extended attributes, garbage for
// every line that scrolls off; a stream of output leaves the page's heap hundreds of MiB above its
// size until JavaScriptCore collects. The patched copy keeps the maps it has while they are empty.
// Fails when the bundles are not the ones this was written for: whoever updates xterm.js decides
// whether the new version still needs it.
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const version = "6.0.0";
// Each bundle's copyFrom as shipped and as patched; the minifier named the variables differently.
const bundles = {
  "lib/xterm.mjs": ["t", "e", "let"],
  "lib/xterm.js": ["e", "t", "const"],
};
const shipped = (line, key, declare) =>
  `this.length=${line}.length,this._combined={};for(${declare} ${key} in ${line}._combined)` +
  `this._combined[${key}]=${line}._combined[${key}];this._extendedAttrs={};` +
  `for(${declare} ${key} in ${line}._extendedAttrs)`;
const patched = (line, key, declare) =>
  `this.length=${line}.length;for(${declare} ${key} in this._combined){this._combined={};break}` +
  `for(${declare} ${key} in ${line}._combined)this._combined[${key}]=${line}._combined[${key}];` +
  `for(${declare} ${key} in this._extendedAttrs){this._extendedAttrs={};break}` +
  `for(${declare} ${key} in ${line}._extendedAttrs)`;

const require = createRequire(import.meta.url);
const root = path.dirname(require.resolve("@xterm/xterm/package.json"));
const installed = JSON.parse(readFileSync(path.join(root, "package.json"), "utf8")).version;
if (installed !== version) {
  console.error(`patch-xterm: written for @xterm/xterm ${version}, installed is ${installed}`);
  process.exit(1);
}
for (const [file, names] of Object.entries(bundles)) {
  const where = path.join(root, file);
  const text = readFileSync(where, "utf8");
  if (text.includes(patched(...names))) continue;
  const parts = text.split(shipped(...names));
  if (parts.length !== 2) {
    console.error(`patch-xterm: ${file} of @xterm/xterm ${version} is not the one shipped`);
    process.exit(1);
  }
  writeFileSync(where, parts.join(patched(...names)));
}
