// Run after each install (npm's postinstall) and before each build: three changes to xterm.js 6.0.0
// for streaming output.
// - A line recycled at the top of a full scrollback got two new empty maps (combined characters,
//   extended attributes): garbage for every line that scrolled off, which left the page's heap
//   hundreds of MiB above its size until JavaScriptCore collected. It keeps the maps it has while
//   they are empty.
// - The scroll bar was brought up to date at every line scrolled, with new objects each time; that
//   took about half of the time output took to parse. It is brought up to date once a frame.
// - The default renderer drew every row twice a frame while output scrolled: the selection service
//   asks for its redraw a frame after each scroll, and the renderer drew all rows for it, also with
//   nothing selected. It draws them for a selection only while one is or was shown.
// Fails when the bundles are not the ones this was written for: whoever updates xterm.js decides
// whether the new version still needs it.
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const version = "6.0.0";

// copyFrom of one bundle as shipped and as patched: the minifier named its variables differently.
function recycledMaps(line, key, declare) {
  return [
    `this.length=${line}.length,this._combined={};for(${declare} ${key} in ${line}._combined)` +
      `this._combined[${key}]=${line}._combined[${key}];this._extendedAttrs={};` +
      `for(${declare} ${key} in ${line}._extendedAttrs)`,
    `this.length=${line}.length;for(${declare} ${key} in this._combined){this._combined={};break}` +
      `for(${declare} ${key} in ${line}._combined)this._combined[${key}]=${line}._combined[${key}];` +
      `for(${declare} ${key} in this._extendedAttrs){this._extendedAttrs={};break}` +
      `for(${declare} ${key} in ${line}._extendedAttrs)`,
  ];
}

// The viewport's handler of each scroll of the buffer, as shipped and as patched.
function scrollSync(handler) {
  return [
    `this._register(this._bufferService.onScroll(${handler}))`,
    "this._register(this._bufferService.onScroll(()=>{this._scrollSyncQueued||" +
      "(this._scrollSyncQueued=!0,this._renderService.addRefreshCallback(()=>" +
      "{this._scrollSyncQueued=!1,this._sync()}))}))",
  ];
}

// The default renderer's answer to a change of the selection, as shipped and as patched.
function selectionRedraw(start, end, mode) {
  const rows = "this.renderRows(0,this._bufferService.rows-1),";
  const factory = `this._rowFactory.handleSelectionChanged(${start},${end},${mode}),`;
  return [
    factory + rows,
    factory +
      `(this._selectionDrawn||${start}&&${end})&&${rows}this._selectionDrawn=!!(${start}&&${end}),`,
  ];
}

const bundles = {
  "lib/xterm.mjs": [
    recycledMaps("t", "e", "let"),
    scrollSync("()=>this._sync()"),
    selectionRedraw("e", "i", "r"),
  ],
  "lib/xterm.js": [
    recycledMaps("e", "t", "const"),
    scrollSync("(()=>this._sync())"),
    selectionRedraw("e", "t", "i"),
  ],
};

const require = createRequire(import.meta.url);
const root = path.dirname(require.resolve("@xterm/xterm/package.json"));
const installed = JSON.parse(readFileSync(path.join(root, "package.json"), "utf8")).version;
if (installed !== version) {
  console.error(`patch-xterm: written for @xterm/xterm ${version}, installed is ${installed}`);
  process.exit(1);
}
for (const [file, edits] of Object.entries(bundles)) {
  const where = path.join(root, file);
  let text = readFileSync(where, "utf8");
  for (const [shipped, patched] of edits) {
    if (text.includes(patched)) continue;
    const parts = text.split(shipped);
    if (parts.length !== 2) {
      console.error(`patch-xterm: ${file} of @xterm/xterm ${version} is not the one shipped`);
      process.exit(1);
    }
    text = parts.join(patched);
  }
  writeFileSync(where, text);
}
