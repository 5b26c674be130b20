// VNC sessions in the real program against loopback x11vnc servers: opened from the navigator, the
// served screen shown on the canvas (its size and colour; at its own size pixel for pixel), input and
// the local clipboard arriving on the served display, and the server's client gone with the tab.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { xevEvents } from "./support/keyboard.mjs";
import { spawnPeer } from "./support/peer.mjs";
import { startProgram, waitFor } from "./support/program.mjs";
import { button, textShown } from "./support/ui.mjs";
import { row, setUpInventory } from "./support/inventory.mjs";
import { startVncServer } from "./support/vncd.mjs";
import { captureWindow, colourCount } from "./support/xwd.mjs";

// A size no default would give and a colour no empty canvas has.
const width = 800;
const height = 600;
// Taller than the panel of the program's first window, so that fitting is what keeps it inside.
const large = { width: 1280, height: 1024 };
let server;
// A second served screen with more on it than one colour: an xterm with coloured text.
let desk;
let program;
const children = [];
const startOn = (display, command, args, options = {}) => {
  const child = spawnPeer(command, args, {
    env: { ...process.env, DISPLAY: display },
    stdio: "ignore",
    ...options,
  });
  children.push(child);
  return child;
};
const rootOf = (display) =>
  /Window id: (0x[0-9a-f]+)/.exec(
    execFileSync("xwininfo", ["-root", "-display", display], { encoding: "utf8" }),
  )[1];

before(async () => {
  server = await startVncServer({ ...large, colour: "#2e8b57" });
  desk = await startVncServer({ width, height, colour: "#fdf6e3" });
  // Away from (100, 100) and from the middle, where the pointer and the keys go to the root window.
  startOn(desk.display, "xterm", [
    "-geometry",
    "40x12+430+330",
    "-bg",
    "#073642",
    "-fg",
    "#eee8d5",
    "-e",
    "sh",
    "-c",
    "ls /; printf '\\033[31mrot \\033[32mgrün \\033[34mblau\\033[0m\\n'; exec sleep 1000",
  ]);
  program = await startProgram();
  await setUpInventory(program.browser, "Nordlicht-2026", async (save) => {
    const tenant = await save.tenant({ name: "Nordwerk" });
    for (const [name, port] of [
      ["Bildschirm", server.port],
      ["Arbeitsplatz", desk.port],
    ])
      await save.connection({
        tenantId: tenant.id,
        name,
        protocol: "vnc",
        host: "127.0.0.1",
        port,
        credentialId: null,
      });
  });
});
after(async () => {
  for (const child of children) child.kill("SIGTERM");
  await program?.stop();
  await server?.stop();
  await desk?.stop();
});

// The canvas's size and the colour of a pixel well inside it, or null while there is no canvas.
const canvasState = (browser) =>
  browser.execute(() => {
    const canvas = document.querySelector("canvas[data-remote-input]");
    if (!canvas) return null;
    const [r, g, b] = canvas.getContext("2d").getImageData(400, 300, 1, 1).data;
    return { width: canvas.width, height: canvas.height, rgb: [r, g, b] };
  });

// Where the frame's bars and the session's panel sit, and the page's scroll position.
const frameLayout = (browser) =>
  browser.execute(() => {
    const box = (element) => {
      if (!element) return null;
      const { top, bottom, left, right } = element.getBoundingClientRect();
      return { top, bottom, left, right };
    };
    const canvas = document.querySelector("canvas[data-remote-input]");
    return {
      scrollY: document.scrollingElement.scrollTop,
      titleBar: box(document.querySelector("header")),
      statusBar: box(document.querySelector("footer")),
      tabBar: box(document.querySelector('[role="tablist"]')),
      panel: box(canvas?.closest("[data-session-host]")),
      canvas: box(canvas),
    };
  });

const inside = (inner, outer) =>
  inner.top >= outer.top &&
  inner.bottom <= outer.bottom &&
  inner.left >= outer.left &&
  inner.right <= outer.right;

test("a VNC session shows the served screen in its panel and ends on the server with its tab", async () => {
  const { browser } = program;
  const before = await frameLayout(browser);
  await (await row(browser, "Bildschirm")).doubleClick();
  let last;
  const shown = await waitFor(
    async () => {
      const state = (last = await canvasState(browser));
      return state?.width === large.width && state.rgb.join() === "46,139,87" ? state : null;
    },
    { what: "the served screen on the canvas", timeout: 30000 },
  ).catch((error) => {
    throw new Error(`${error.message}; the canvas: ${JSON.stringify(last)}`);
  });
  assert.deepEqual(shown, { ...large, rgb: [46, 139, 87] });
  // The page never scrolls: the bars stay where they were and the fitted canvas lies in its panel.
  const opened = await frameLayout(browser);
  assert.equal(opened.scrollY, 0);
  assert.deepEqual(opened.titleBar, before.titleBar);
  assert.deepEqual(opened.statusBar, before.statusBar);
  assert.equal(opened.tabBar.top, before.titleBar.bottom);
  assert.ok(opened.panel.bottom <= opened.statusBar.top, JSON.stringify(opened));
  assert.ok(inside(opened.canvas, opened.panel), JSON.stringify(opened));

  await (await button(browser, "„Bildschirm“ trennen")).click();
  await waitFor(async () => (await canvasState(browser)) === null, { what: "the canvas to go" });
  // x11vnc without -forever exits when its one client leaves.
  await server.exited;
});

// The canvas's pixels as 0xRRGGBB numbers, with its size and its box on the page.
const canvasPixels = (browser) =>
  browser
    .execute(() => {
      const canvas = document.querySelector("canvas[data-remote-input]");
      const { width, height } = canvas;
      const rgba = canvas.getContext("2d").getImageData(0, 0, width, height).data;
      let binary = "";
      for (let at = 0; at < rgba.length; at += 0x8000)
        binary += String.fromCharCode(...rgba.subarray(at, at + 0x8000));
      const box = canvas.getBoundingClientRect();
      return { width, height, box: [box.width, box.height], rgba: btoa(binary) };
    })
    .then(({ rgba, ...rest }) => {
      const bytes = Buffer.from(rgba, "base64");
      const rgb = new Uint32Array(bytes.length / 4);
      for (let i = 0; i < rgb.length; i++)
        rgb[i] = (bytes[i * 4] << 16) | (bytes[i * 4 + 1] << 8) | bytes[i * 4 + 2];
      return { ...rest, rgb };
    });

// The pixels where two pictures of one size differ, at most a few of them.
function differences(a, b, width) {
  const found = [];
  for (let i = 0; i < a.length && found.length < 5; i++)
    if (a[i] !== b[i])
      found.push(
        `(${i % width},${Math.floor(i / width)}) ${a[i].toString(16)}/${b[i].toString(16)}`,
      );
  return found;
}

// x11vnc keeps the cut text in the root window's first cut buffer, as Latin-1 with octal escapes.
function cutBuffer(display) {
  const out = execFileSync("xprop", ["-root", "-display", display, "CUT_BUFFER0"], {
    encoding: "latin1",
  });
  const quoted = /= "(.*)"$/m.exec(out)?.[1];
  return quoted?.replace(/\\([0-7]{3})/g, (_, octal) => String.fromCharCode(parseInt(octal, 8)));
}

test("at its own size the canvas is the served screen pixel for pixel; keys, a click, Ctrl+Alt+Del and the local clipboard reach it, F11 does not; closing ends it", async () => {
  const { browser } = program;
  const root = rootOf(desk.display);
  // The xterm has drawn its coloured line once the screen holds more than the four colours before.
  await waitFor(() => colourCount(captureWindow(desk.display, root)) > 4, {
    what: "the xterm on the served screen",
    timeout: 20000,
  });

  await (await row(browser, "Arbeitsplatz")).doubleClick();
  await waitFor(async () => (await canvasState(browser))?.width === width, {
    what: "the served screen's size on the canvas",
    timeout: 30000,
  });
  await (await button(browser, "Originalgröße")).click();
  await button(browser, "An Fenster anpassen");
  let last;
  await waitFor(
    async () => {
      const served = captureWindow(desk.display, root);
      const shown = await canvasPixels(browser);
      last = { shown, served };
      return shown.width === served.width && differences(shown.rgb, served.rgb, width).length === 0;
    },
    { what: "the canvas to equal the served screen", timeout: 30000, interval: 500 },
  ).catch((error) => {
    const { shown, served } = last ?? {};
    throw new Error(
      `${error.message}: canvas ${shown?.width}x${shown?.height}, served ${served?.width}x${served?.height}, ` +
        `differing ${shown && differences(shown.rgb, served.rgb, width).join(" ")}`,
    );
  });
  assert.deepEqual(last.shown.box, [width, height]);

  // xev on the served root window, ready once a key pressed there by xdotool shows.
  let log = "";
  const xev = startOn(desk.display, "xev", ["-root", "-event", "keyboard", "-event", "button"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  xev.stdout.on("data", (chunk) => (log += chunk));
  execFileSync("xdotool", ["mousemove", "1", "1"], {
    env: { ...process.env, DISPLAY: desk.display },
  });
  await waitFor(
    () => {
      execFileSync("xdotool", ["key", "F12"], { env: { ...process.env, DISPLAY: desk.display } });
      return log.includes("F12");
    },
    { what: "xev", interval: 200 },
  );
  // The events from now on, but for F12 presses that were still on their way.
  const since = () => {
    const at = log.length;
    return () => xevEvents(log.slice(at)).filter((event) => event.detail !== "0xffc9");
  };

  const typed = since();
  const canvas = await browser.$("canvas[data-remote-input]");
  await browser
    .action("pointer", { parameters: { pointerType: "mouse" } })
    .move({ origin: canvas, x: 100 - width / 2, y: 100 - height / 2 })
    .down({ button: 0 })
    .up({ button: 0 })
    .perform();
  await browser.keys(["a"]);
  await waitFor(() => typed().length >= 4, { what: "the click and the key on the served screen" });
  assert.deepEqual(typed(), [
    { kind: "ButtonPress", detail: "1", at: "100,100" },
    { kind: "ButtonRelease", detail: "1", at: "100,100" },
    { kind: "KeyPress", detail: "0x61", at: "100,100" },
    { kind: "KeyRelease", detail: "0x61", at: "100,100" },
  ]);

  const keys = since();
  await (await button(browser, "Strg+Alt+Entf senden")).click();
  await waitFor(() => keys().length >= 6, { what: "Ctrl+Alt+Del on the served screen" });
  assert.deepEqual(
    keys().map(({ kind, detail }) => `${kind} ${detail}`),
    [
      "KeyPress 0xffe3",
      "KeyPress 0xffe9",
      "KeyPress 0xffff",
      "KeyRelease 0xffff",
      "KeyRelease 0xffe9",
      "KeyRelease 0xffe3",
    ],
  );

  // F11 on the canvas is the frame's full screen: neither its press nor its release reaches the
  // server, which sees only the marker key typed after it.
  const fullScreen = since();
  const titleBar = () => browser.execute(() => document.querySelector("header") !== null);
  await browser.keys(["F11"]);
  await waitFor(async () => !(await titleBar()), { what: "full screen" });
  await browser.keys(["F11"]);
  await waitFor(titleBar, { what: "the end of full screen" });
  await browser.keys(["b"]);
  await waitFor(() => fullScreen().some((e) => e.kind === "KeyRelease"), {
    what: "the marker key",
  });
  assert.deepEqual(
    fullScreen().map(({ kind, detail }) => `${kind} ${detail}`),
    ["KeyPress 0x62", "KeyRelease 0x62"],
  );

  // Another program on the program's own desktop holds the local clipboard: xclip offers its text
  // as UTF8_STRING alone, which the web view's own reading does not take.
  const text = "Grüße vom Prüfstand";
  const owner = startOn(program.display, "xclip", ["-quiet", "-selection", "clipboard"], {
    stdio: ["pipe", "ignore", "ignore"],
  });
  owner.stdin.end(text);
  const local = () => {
    try {
      return execFileSync("xclip", ["-o", "-selection", "clipboard", "-t", "UTF8_STRING"], {
        env: { ...process.env, DISPLAY: program.display },
        encoding: "utf8",
        stdio: ["ignore", "pipe", "ignore"],
      });
    } catch {
      return null; // no owner yet
    }
  };
  await waitFor(() => local() === text, { what: "the local clipboard", timeout: 30000 });
  await (await button(browser, "Lokale Zwischenablage senden")).click();
  await textShown(browser, "Zwischenablage übertragen");
  await waitFor(() => cutBuffer(desk.display) === text, { what: "the text on the served screen" });

  await (await button(browser, "„Arbeitsplatz“ trennen")).click();
  await desk.exited;
});
