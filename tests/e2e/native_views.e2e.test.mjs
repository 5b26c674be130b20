// Native views among other tabs, in the real program against real servers on loopback: a VNC tab
// beside a web tab, RDP sessions left while they connect (the certificate question, a listener that
// never answers) and refused at log-on, framed and failing device pages, and the windows' icon. The
// screen is read back from the X server wherever the native views could lie over the page.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, rmSync } from "node:fs";
import net from "node:net";
import path from "node:path";
import { fileURLToPath } from "node:url";
import {
  freePort,
  inPage,
  shownWindowsNamed,
  startProgram,
  viewableWindows,
  waitFor,
} from "./support/program.mjs";
import { row, setUpInventory } from "./support/inventory.mjs";
import { openTab, shown } from "./support/ui.mjs";
import { startShadowServer } from "./support/rdpd.mjs";
import { startVncServer } from "./support/vncd.mjs";
import { captureWindow } from "./support/xwd.mjs";
import { spawnPeer } from "./support/peer.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const peers = [];
let program;
let ports;
let fixtureLog;
let refusedPort;
let inventoryReady;
let rdpDisplay;

function startWebFixture() {
  const child = spawnPeer(
    "python3",
    [path.join(here, "support", "web_fixture.py"), "admin", "pw"],
    {
      stdio: ["pipe", "pipe", "pipe"],
    },
  );
  // Its complaints reach the test's output through this process, which the fixture never holds.
  child.stderr.pipe(process.stderr, { end: false });
  peers.push({ stop: async () => child.kill() });
  return new Promise((resolve, reject) => {
    let text = "";
    child.stdout.on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(JSON.parse(text.split("\n")[0]));
    });
    child.once("exit", (code) => reject(new Error(`the web fixture exited with ${code}`)));
  });
}

// Takes connections and never says a word: an RDP connect to it never gets anywhere.
async function startSilentListener() {
  const sockets = new Set();
  const server = net.createServer((socket) => {
    sockets.add(socket);
    socket.on("error", () => {});
    socket.on("close", () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  peers.push({
    stop: () =>
      new Promise((resolve) => {
        for (const socket of sockets) socket.destroy();
        server.close(resolve);
      }),
  });
  return server.address().port;
}

before(async () => {
  ports = await startWebFixture();
  fixtureLog = async () => (await fetch(`http://127.0.0.1:${ports.main}/log`)).json();
  const vnc = await startVncServer({ width: 640, height: 400, colour: "#2e8b57" });
  peers.push(vnc);
  const rdp = await startShadowServer({
    width: 800,
    height: 600,
    colour: "#3366cc",
    block: "#ff8800",
  });
  peers.push(rdp);
  rdpDisplay = rdp.display;
  const strict = await startShadowServer({
    width: 640,
    height: 480,
    colour: "#556b2f",
    block: "#ff8800",
    user: "bediener",
    password: "richtig-123",
  });
  peers.push(strict);
  const silent = await startSilentListener();
  refusedPort = await freePort();
  // Started last: the splash lasts 5 seconds, and the first test reads its icon.
  // A home of its own, without XDG user folders, where a download may be saved.
  program = await startProgram({ env: (home) => ({ HOME: home.root }) });
  inventoryReady = () =>
    (inventoryReady.made ??= setUpInventory(program.browser, "Nordlicht-2026", async (save) => {
      const tenant = (await save.tenant({ name: "Nordwerk" })).id;
      const credential = async (name, secret) =>
        (
          await save.credential(
            { tenantId: tenant, name, username: "bediener", kind: "password" },
            secret,
          )
        ).id;
      const good = await credential("Leitstand-Konto", "beliebig-1");
      const wrong = await credential("Falsches Konto", "falsch-456");
      const rdpSettings = { resolution: "800x600", smartSizing: false, nla: false };
      const web = (name, host, settings = {}) =>
        save.connection({ tenantId: tenant, name, protocol: "web", host, settings });
      await save.connection({
        tenantId: tenant,
        name: "Kamera",
        protocol: "vnc",
        host: "127.0.0.1",
        port: vnc.port,
      });
      await web("Router", `http://127.0.0.1:${ports.main}/plain`);
      await web("Rahmen", `http://127.0.0.1:${ports.main}/framelate`);
      await web("Zertifikat", `https://127.0.0.1:${ports.tls}/strict`);
      await web("Abgelehnt", `http://127.0.0.1:${refusedPort}/`);
      await web("Ablage", `http://127.0.0.1:${ports.main}/download`);
      const rdpConnection = (name, port, credentialId, settings = rdpSettings) =>
        save.connection({
          tenantId: tenant,
          name,
          protocol: "rdp",
          host: "127.0.0.1",
          port,
          credentialId,
          settings,
        });
      await rdpConnection("Leitstand", rdp.port, good);
      await rdpConnection("Stumm", silent, good);
      await rdpConnection("Abweisend", strict.port, wrong, { ...rdpSettings, nla: true });
    }));
});

after(async () => {
  await program?.stop();
  for (const peer of peers.reverse()) await peer.stop();
});

// Pixels of a window region, from the X server, on a grid.
const mainWindow = () =>
  viewableWindows(program.display).sort((a, b) => b.width * b.height - a.width * a.height)[0];

// A window's place and size on the screen.
function geometry(id) {
  const text = execFileSync("xwininfo", ["-id", id, "-display", program.display], {
    encoding: "utf8",
  });
  const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(text)[1]);
  return {
    x: field("Absolute upper-left X"),
    y: field("Absolute upper-left Y"),
    width: field("Width"),
    height: field("Height"),
  };
}

// Pixels of a window region on a grid, from the X server; those under the window `over` (a
// dialog above it) are left out.
function sample(windowId, rect, step = 10, over = null) {
  const shot = captureWindow(program.display, windowId);
  const origin = over ? geometry(windowId) : null;
  const covered = over ? geometry(over) : null;
  const under = (x, y) =>
    covered &&
    x + origin.x >= covered.x &&
    x + origin.x < covered.x + covered.width &&
    y + origin.y >= covered.y &&
    y + origin.y < covered.y + covered.height;
  const pixels = [];
  for (let y = Math.ceil(rect.y) + 2; y < rect.y + rect.height - 2; y += step)
    for (let x = Math.ceil(rect.x) + 2; x < rect.x + rect.width - 2; x += step)
      if (!under(x, y)) pixels.push(shot.rgb[y * shot.width + x]);
  return pixels;
}

const channels = (rgb) => [(rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255];
const near = (a, b) => channels(a).every((value, i) => Math.abs(value - channels(b)[i]) <= 8);
const share = (pixels, test) => pixels.filter(test).length / pixels.length;
const white = (rgb) => channels(rgb).every((value) => value >= 0xf0);
const brightness = (pixels) =>
  pixels.reduce((sum, rgb) => sum + channels(rgb).reduce((a, b) => a + b) / 3, 0) / pixels.length;

// The content area of the tab shown (hidden tabs keep their layout), in CSS pixels = window pixels.
const shownRect = (selector) =>
  program.browser.execute((selector) => {
    const host = document.querySelector('[data-session-host][aria-hidden="false"]');
    const element = host && (selector ? host.querySelector(selector) : host);
    if (!element) return null;
    const r = element.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  }, selector);

// The device page lies over the content area: most of it is the page's white.
async function pageShown(what, over = null) {
  const rect = await waitFor(() => shownRect("[data-web-content]"), { what: `${what}'s area` });
  let seen = 0;
  await waitFor(
    () => {
      seen = share(sample(mainWindow().id, rect, 10, over), white);
      return seen > 0.9;
    },
    { what: `${what}'s page on the screen`, timeout: 20000 },
  ).catch((error) => {
    throw new Error(`${error.message}: ${Math.round(seen * 100)} % white`);
  });
}

const addressOf = async () =>
  (await shown(program.browser, '//input[@aria-label="Adresse"]', "the address field")).getValue();
const spinning = () =>
  program.browser.execute(() => {
    const host = document.querySelector('[data-session-host][aria-hidden="false"]');
    return !!host?.querySelector('button[aria-label="Neu laden"] .animate-spin');
  });

// The session's tab to the front, opened first when there is none.
async function front(name) {
  const tabs = await program.browser.$$(`//*[@role="tab"][normalize-space(.)="${name}"]`);
  if (tabs.length > 0) await openTab(program.browser, name);
  else await connect(name);
}

async function connect(name) {
  await (await row(program.browser, name)).doubleClick();
  await shown(program.browser, `//*[@role="tab"][normalize-space(.)="${name}"]`, `the tab ${name}`);
}

const rdpLog = () => {
  const file = path.join(program.home.appData, "logs", "rdp.log");
  return existsSync(file) ? readFileSync(file, "utf8") : "";
};
const countOf = (pattern) => (rdpLog().match(pattern) ?? []).length;

const questionWindows = () => shownWindowsNamed(program, "Remotedesktop: Serverzertifikat prüfen");

// The certificate question of the session `open` starts: one that was not there before.
async function questionOf(open) {
  const before = questionWindows();
  await open();
  return waitFor(() => questionWindows().find((id) => !before.includes(id)), {
    what: "the certificate question",
    timeout: 30000,
  });
}
const acceptCertificate = (id) =>
  execFileSync("xdotool", ["windowfocus", "--sync", id, "key", "Tab", "Return"], {
    env: program.env,
  });

// _NET_WM_ICON: width, height, then ARGB pixels, as xprop prints them.
function windowIcon(id) {
  // As numbers, not xprop's drawing of the icon.
  const text = execFileSync(
    "xprop",
    [
      "-id",
      id,
      "-display",
      program.display,
      "-notype",
      "-f",
      "_NET_WM_ICON",
      "32c",
      "_NET_WM_ICON",
    ],
    { encoding: "utf8", maxBuffer: 64 * 1024 * 1024 },
  );
  const numbers = (text.split("=")[1] ?? "").match(/\d+/g)?.map(Number) ?? [];
  return { width: numbers[0], height: numbers[1], pixels: numbers.slice(2) };
}

// A picture, not an empty square: opaque pixels of more than one colour.
function assertIcon(name, icon) {
  assert.ok(icon.width >= 16 && icon.height >= 16, `${name}: ${icon.width} x ${icon.height}`);
  assert.equal(icon.pixels.length, icon.width * icon.height, name);
  const opaque = icon.pixels.filter((argb) => argb >>> 24 === 255);
  assert.ok(opaque.length > icon.pixels.length / 10, name);
  assert.ok(new Set(opaque).size > 8, name);
}

test("the splash and the main window carry the program's icon", async () => {
  const splash = await waitFor(
    () => viewableWindows(program.display).find((w) => w.width === 760 && w.height === 460),
    { what: "the splash" },
  );
  // Read at once: the splash closes after 5 seconds.
  assertIcon("splash", windowIcon(splash.id));
  const main = await waitFor(
    () => viewableWindows(program.display).find((w) => w.width === 1360 && w.height === 860),
    { what: "the main window", timeout: 15000 },
  );
  assertIcon("main", windowIcon(main.id));
});

test("a VNC tab beside a web tab leaves the web page visible", async () => {
  await inventoryReady();
  await connect("Kamera");
  // The VNC toolbar (an element native views leave visible) is there before the web tab opens.
  await waitFor(
    () =>
      program.browser.execute(() => document.querySelectorAll("[data-native-cutout]").length > 0),
    { what: "the VNC toolbar" },
  );
  await front("Router");
  await waitFor(async () => (await addressOf()) === `http://127.0.0.1:${ports.main}/plain`, {
    what: "the address",
  });
  await pageShown("Router");
  assert.equal(
    (
      await program.browser.$$(
        '//*[normalize-space(text())="Ansicht während des Menüs ausgeblendet"]',
      )
    ).length,
    0,
  );
});

test("a framed page keeps its own address and its load ends", async () => {
  await inventoryReady();
  await inPage(program.browser, (ipc) =>
    ipc.listen("web://nav", (event) => (window.__webNavs ??= []).push(event.payload)),
  );
  await connect("Rahmen");
  const main = `http://127.0.0.1:${ports.main}/framelate`;
  await waitFor(
    async () =>
      (await fixtureLog()).some(
        (r) => r.port === "foreign" && r.report?.kind === "loaded" && r.report.page === "/plain",
      ),
    { what: "the frame's page", timeout: 20000 },
  );
  // The frame's navigation came before its page ran its script; the page's address stays.
  await waitFor(async () => (await addressOf()) === main && !(await spinning()), {
    what: "the main address without the spinner",
  }).catch(async (error) => {
    throw new Error(`${error.message}: ${await addressOf()}, spinning ${await spinning()}`);
  });
  // Every report was of the page itself, and its load ended last.
  const all = await program.browser.execute(() => window.__webNavs ?? []);
  const session = all.find((nav) => nav.url === main)?.sessionId;
  const navs = all.filter((nav) => nav.sessionId === session);
  assert.ok(navs.length > 0, "no web://nav");
  assert.deepEqual([...new Set(navs.map((nav) => nav.url))], [main]);
  assert.equal(navs.at(-1).loading, false);
});

test("a refused certificate and a refused port show the program's error page", async () => {
  await inventoryReady();
  for (const [name, address] of [
    ["Zertifikat", `https://127.0.0.1:${ports.tls}/strict`],
    ["Abgelehnt", `http://127.0.0.1:${refusedPort}/`],
  ]) {
    await connect(name);
    await waitFor(async () => (await addressOf()) === address && !(await spinning()), {
      what: `${name}: the address without the spinner`,
      timeout: 20000,
    });
    const rect = await shownRect("[data-web-content]");
    // The error page is in the program's dark look; WebKit's own is white.
    let pixels = [];
    await waitFor(
      () => {
        pixels = sample(mainWindow().id, rect);
        return brightness(pixels) < 60 && share(pixels, (rgb) => near(rgb, 0x0c0e12)) > 0.8;
      },
      { what: `${name}: the dark error page`, timeout: 20000 },
    ).catch((error) => {
      throw new Error(`${error.message}: brightness ${brightness(pixels)}`);
    });
    // Text on it: the page is not an empty dark area.
    assert.ok(new Set(pixels).size > 2, name);
    // The view is shown, not hidden: another tab's page comes back in its place.
    await front("Router");
    await pageShown("Router");
  }
});

test("an RDP session left during its certificate question and its connect stays off the other tab", async () => {
  await inventoryReady();
  const { browser } = program;
  // A VNC tab open behind: its toolbar must not cut into the picture.
  await front("Kamera");
  await waitFor(
    () => browser.execute(() => document.querySelectorAll("[data-native-cutout]").length > 0),
    { what: "the VNC toolbar" },
  );
  const connectedBefore = countOf(/OnConnected \(dispid 2\)/g);
  const ask = await questionOf(() => connect("Leitstand"));
  // The program's own dialog is dark like the program.
  const dialog = captureWindow(program.display, ask);
  const dialogPixels = sample(ask, { x: 0, y: 0, width: dialog.width, height: dialog.height }, 4);
  assert.ok(
    brightness(dialogPixels) < 110,
    `the question's brightness ${brightness(dialogPixels)}`,
  );

  await front("Router");
  await pageShown("Router while the question is open", ask);
  acceptCertificate(ask);
  await waitFor(() => countOf(/OnConnected \(dispid 2\)/g) > connectedBefore, {
    what: "OnConnected",
    timeout: 30000,
  });
  // Connected while another tab is shown: the picture stays hidden.
  await shown(
    browser,
    '//*[@role="tab"][normalize-space(.)="Leitstand"][contains(@title, "Verbunden")]',
    "the connected state",
  );
  await pageShown("Router after the session connected");
  const servedColour = 0x3366cc;
  const routerRect = await shownRect("[data-web-content]");
  assert.ok(share(sample(mainWindow().id, routerRect), (rgb) => near(rgb, servedColour)) < 0.01);

  // Its own tab shows the served desktop whole, 1:1 from the panel's corner: no hole where the
  // hidden VNC tab has its toolbar.
  await openTab(browser, "Leitstand");
  const panel = await waitFor(() => shownRect(), { what: "the RDP tab" });
  const root = /Window id: (0x[0-9a-f]+)/.exec(
    execFileSync("xwininfo", ["-root", "-display", rdpDisplay], { encoding: "utf8" }),
  )[1];
  const served = captureWindow(rdpDisplay, root);
  let mismatch = "";
  await waitFor(
    () => {
      const shot = captureWindow(program.display, mainWindow().id);
      let bad = 0;
      let total = 0;
      for (let y = 3; y < Math.min(600, panel.height); y += 12) {
        for (let x = 3; x < Math.min(800, panel.width); x += 12) {
          total++;
          const want = served.rgb[y * served.width + x];
          const got = shot.rgb[(Math.round(panel.y) + y) * shot.width + Math.round(panel.x) + x];
          if (near(want, got)) continue;
          bad++;
          mismatch = `(${x},${y}) ${got.toString(16)} instead of ${want.toString(16)}`;
        }
      }
      return bad <= total / 200;
    },
    { what: "the whole served desktop", timeout: 20000 },
  ).catch((error) => {
    throw new Error(`${error.message}: ${mismatch}`);
  });

  // A connect that never gets an answer, left for the web tab.
  await connect("Stumm");
  await waitFor(() => rdpLog().includes("OnConnecting"), { what: "OnConnecting" });
  await front("Router");
  await pageShown("Router while Stumm connects");
  // And the RDP tab of the connected session does not lie over it either.
  assert.ok(share(sample(mainWindow().id, routerRect), (rgb) => near(rgb, servedColour)) < 0.01);
});

test("a refused RDP log-on shows the end overlay with its reason", async () => {
  await inventoryReady();
  const { browser } = program;
  acceptCertificate(await questionOf(() => connect("Abweisend")));
  const heading = await waitFor(
    async () => {
      const found = await browser.$$(
        '//*[@data-session-host][@aria-hidden="false"]//h2[normalize-space(.)="Verbindung fehlgeschlagen"]',
      );
      return found.length > 0 ? found[0] : null;
    },
    { what: "the end overlay", timeout: 30000 },
  );
  const reason = await browser.execute(() => {
    const host = document.querySelector('[data-session-host][aria-hidden="false"]');
    return host?.querySelector("h2 + p")?.textContent ?? "";
  });
  assert.ok(reason.length > 0, "the overlay names its reason");
  await shown(
    browser,
    '//*[@data-session-host][@aria-hidden="false"]//button[normalize-space(.)="Neu verbinden"]',
    "Neu verbinden",
  );
  // On the screen: the overlay's card, not a black rectangle over it.
  const card = await browser.execute((element) => {
    const r = element.closest("div.rounded-2xl").getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  }, heading);
  let pixels = [];
  await waitFor(
    () => {
      pixels = sample(mainWindow().id, card, 6);
      return share(pixels, (rgb) => rgb === 0) < 0.05 && new Set(pixels).size > 4;
    },
    { what: "the overlay's card on the screen" },
  ).catch((error) => {
    throw new Error(
      `${error.message}: ${Math.round(share(pixels, (rgb) => rgb === 0) * 100)} % black`,
    );
  });
});

test("a download's save dialog is dark and starts in the download folder, not the working directory", async () => {
  await inventoryReady();
  const inWorkingDirectory = path.join(process.cwd(), "bericht.bin");
  const atHome = path.join(program.home.root, "bericht.bin");
  await connect("Ablage");
  const dialog = await waitFor(() => shownWindowsNamed(program, "Speichern unter")[0], {
    what: "the save dialog",
    timeout: 20000,
  });
  const shot = captureWindow(program.display, dialog);
  const pixels = sample(dialog, { x: 0, y: 0, width: shot.width, height: shot.height }, 4);
  assert.ok(brightness(pixels) < 110, `the save dialog's brightness ${brightness(pixels)}`);
  // Saved where the dialog starts: this desktop has no XDG download folder, so the home stands
  // for it.
  execFileSync("xdotool", ["windowfocus", "--sync", dialog, "key", "Return"], { env: program.env });
  try {
    // The file appears before its content is written: wait for the whole download.
    const saved = (file) => existsSync(file) && readFileSync(file, "utf8") === "geladen\n";
    await waitFor(() => saved(atHome) || existsSync(inWorkingDirectory), {
      what: "the saved download",
      timeout: 20000,
    });
    assert.equal(existsSync(inWorkingDirectory), false, "saved in the working directory");
    assert.equal(readFileSync(atHome, "utf8"), "geladen\n");
  } finally {
    rmSync(inWorkingDirectory, { force: true });
  }
});
