// A device page that uses what WebKit's compositing is made for (a 3D transform, a video, a WebGL
// canvas) in a web session of the program started as users start it, read on the X screen: each
// draws. On a software GL the session's view draws without compositing, so the turned box lies flat
// (its near and far edges equally high); on a hardware GL it is drawn in perspective.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { once } from "node:events";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { startProgram, waitFor, waitForMainWindow } from "./support/program.mjs";
import { openWebSession, saveWebConnection } from "./support/web_session.mjs";
import { captureWindow } from "./support/xwd.mjs";

const mark = 0xff00ff;
// Where the page puts each part, in CSS pixels from its top left corner (the calibration mark).
const box = { left: 40, top: 40, width: 200, height: 150 };
const canvas = { left: 300, top: 40, width: 200, height: 150 };
const video = { left: 40, top: 240, width: 200, height: 150 };

const page = `<!doctype html><html><head><meta charset="utf-8"><title>Gerät</title></head>
<body style="margin:0;background:#fff">
<div style="position:absolute;left:0;top:0;width:20px;height:20px;background:#ff00ff"></div>
<div style="position:absolute;left:${box.left}px;top:${box.top}px;perspective:400px">
  <div style="width:${box.width}px;height:${box.height}px;background:#ff0000;transform:rotateY(35deg)"></div>
</div>
<canvas id="gl" width="${canvas.width}" height="${canvas.height}"
  style="position:absolute;left:${canvas.left}px;top:${canvas.top}px"></canvas>
<video id="video" src="/green.webm" autoplay muted loop
  style="position:absolute;left:${video.left}px;top:${video.top}px;width:${video.width}px;height:${video.height}px"></video>
<script>
  const report = (what) => fetch("/report?" + what);
  const gl = document.getElementById("gl").getContext("webgl");
  if (gl) {
    gl.clearColor(0, 0, 1, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
  }
  report("webgl=" + !!gl);
  document.getElementById("video").addEventListener("playing", () => report("video=playing"));
</script></body></html>`;

let program;
let server;
let folder;
const reports = new Set();

// Three seconds of one green, VP8 in WebM, as small as a video gets.
function greenVideo() {
  const file = path.join(folder, "green.webm");
  execFileSync("gst-launch-1.0", [
    "-q",
    "videotestsrc",
    "num-buffers=30",
    "pattern=solid-color",
    "foreground-color=0xff00c000",
    "!",
    "video/x-raw,width=64,height=48,framerate=10/1",
    "!",
    "vp8enc",
    "!",
    "webmmux",
    "!",
    "filesink",
    `location=${file}`,
  ]);
  return readFileSync(file);
}

before(async () => {
  folder = mkdtempSync(path.join(tmpdir(), "web-drawing-"));
  const webm = greenVideo();
  server = createServer((request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    if (url.pathname === "/report") {
      reports.add(url.search.slice(1));
      response.end();
    } else if (url.pathname === "/green.webm") {
      response.writeHead(200, { "content-type": "video/webm", "content-length": webm.length });
      response.end(webm);
    } else {
      response.writeHead(200, { "content-type": "text/html; charset=utf-8" });
      response.end(page);
    }
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  program = await startProgram({ asUsersRunIt: true });
  await waitForMainWindow(program.browser);
});

after(async () => {
  await program?.stop();
  server?.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const rootOf = (display) =>
  /Window id: (0x[0-9a-f]+)/.exec(
    execFileSync("xwininfo", ["-root", "-display", display], { encoding: "utf8" }),
  )[1];

// The screen with the page's top left corner (the calibration mark's) and a reader of its pixels
// relative to that corner.
function pageOnScreen(display) {
  const shot = captureWindow(display, rootOf(display));
  const at = shot.rgb.indexOf(mark);
  if (at < 0) return null;
  const [x0, y0] = [at % shot.width, Math.floor(at / shot.width)];
  const pixel = (x, y) => shot.rgb[(y0 + y) * shot.width + x0 + x];
  return { pixel };
}

const near = (colour, [r, g, b], tolerance) =>
  Math.abs(((colour >> 16) & 255) - r) <= tolerance &&
  Math.abs(((colour >> 8) & 255) - g) <= tolerance &&
  Math.abs((colour & 255) - b) <= tolerance;

// The share of an area's pixels in a colour, with its bounds widened by `margin` on each side.
function share(pixel, area, colour, tolerance, margin = 0) {
  let count = 0;
  for (let y = area.top - margin; y < area.top + area.height + margin; y++)
    for (let x = area.left - margin; x < area.left + area.width + margin; x++)
      if (near(pixel(x, y), colour, tolerance)) count++;
  return count / (area.width * area.height);
}

// The heights of the red box's leftmost and rightmost columns.
function boxEdges(pixel) {
  const columns = [];
  for (let x = box.left - 40; x < box.left + box.width + 40; x++) {
    let height = 0;
    for (let y = box.top - 60; y < box.top + box.height + 60; y++)
      if (near(pixel(x, y), [255, 0, 0], 8)) height++;
    if (height > 0) columns.push(height);
  }
  // The outermost columns are cut by the edge's slope; two in, the edge is whole.
  return { near: columns[2], far: columns[columns.length - 3] };
}

test("a device page's 3D transform, video and WebGL canvas each draw in a web session", async () => {
  const { browser } = program;
  const gl = await browser.execute(() => window.__VANTOREL_IPC__.gl);
  const connectionId = await saveWebConnection(
    browser,
    "master-pass-1",
    `http://127.0.0.1:${server.address().port}/`,
  );
  await openWebSession(browser, "drawing", connectionId, { x: 0, y: 80, width: 600, height: 420 });
  await waitFor(() => reports.has("video=playing"), { what: "the video playing", timeout: 30000 });
  assert.ok(reports.has("webgl=true"), [...reports].join(", "));

  // Once the video's green is on the screen, all three have been drawn.
  const screen = await waitFor(
    () => {
      const shown = pageOnScreen(program.display);
      return shown && share(shown.pixel, video, [0, 189, 0], 24) > 0.9 ? shown : null;
    },
    { what: "the video's green on the screen", timeout: 30000, interval: 250 },
  );
  const blue = share(screen.pixel, canvas, [0, 0, 255], 0);
  assert.ok(blue > 0.98, `the WebGL canvas is blue in ${(blue * 100).toFixed(1)} % of its pixels`);
  // Turned by 35 degrees the box covers about cos 35° = 82 % of its width, flat or in perspective.
  const red = share(screen.pixel, box, [255, 0, 0], 8, 40);
  assert.ok(
    red > 0.7 && red < 0.95,
    `the turned box covers ${(red * 100).toFixed(1)} % of its area`,
  );
  const edges = boxEdges(screen.pixel);
  if (gl === "software")
    assert.ok(
      Math.abs(edges.near - edges.far) <= 2,
      `flat on software GL: ${JSON.stringify(edges)}`,
    );
  else
    assert.ok(
      edges.near > edges.far + 10,
      `in perspective on hardware GL: ${JSON.stringify(edges)}`,
    );
});
