// Real X key events (xdotool) on the program's display against a VNC session to an x11vnc server,
// whose display reports through xev what it received: keys held on the canvas are let go on the
// server whenever the keyboard leaves it. The tab strip keeps its active tab in view, and the keyboard
// follows the tab from a device page or a Remote Desktop picture to a serial console.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { spawnPeer } from "./support/peer.mjs";
import { activeTab as activeTabIn, keyboardOf, logRootEvents } from "./support/keyboard.mjs";
import { shownWindowsNamed, startProgram, waitFor } from "./support/program.mjs";
import { row, setUpInventory } from "./support/inventory.mjs";
import { saveShadowConnection, startShadowServer } from "./support/rdpd.mjs";
import { startVncServer } from "./support/vncd.mjs";

const width = 800;
const height = 600;
let desk;
let shadow;
let program;
const children = [];
const scratch = mkdtempSync(path.join(tmpdir(), "vantorel-keys-"));
// A serial device that writes down what it receives.
const received = path.join(scratch, "received");
// A device page whose field reports what is typed into it.
let typedInPage = "";
let page;
const tills = ["Kasse 1", "Kasse 2", "Kasse 3", "Kasse 4", "Kasse 5", "Kasse 6", "Kasse 7"];

before(async () => {
  desk = await startVncServer({ width, height, colour: "#fdf6e3" });
  shadow = await startShadowServer({ width, height, colour: "#3366cc", block: "#ff8800" });
  // One way only: socat cannot read back from the file it writes to, and ends when it tries.
  const device = spawnPeer(
    "socat",
    ["-d", "-d", "-u", `pty,raw,echo=0,link=${path.join(scratch, "ttyV0")}`, `CREATE:${received}`],
    { stdio: ["ignore", "ignore", "pipe"] },
  );
  children.push(device);
  await new Promise((resolve, reject) => {
    let text = "";
    device.stderr.on("data", (chunk) => {
      text += chunk;
      if (text.includes("starting data transfer loop")) resolve();
    });
    device.once("exit", (code) => reject(new Error(`socat exited with ${code}: ${text}`)));
  });
  page = createServer((request, response) => {
    const typed = /^\/typed\?(.*)$/.exec(request.url);
    if (typed) typedInPage = decodeURIComponent(typed[1]);
    response.writeHead(200, { "content-type": "text/html; charset=utf-8" });
    response.end(
      typed
        ? ""
        : '<!doctype html><input id="f" autofocus style="width:90%;font-size:30px" ' +
            "oninput=\"fetch('/typed?' + encodeURIComponent(this.value))\">",
    );
  });
  await new Promise((resolve) => page.listen(0, "127.0.0.1", resolve));
  program = await startProgram();
  await setUpInventory(program.browser, "Nordlicht-2026", async (save) => {
    const tenant = await save.tenant({ name: "Nordwerk" });
    const vnc = { tenantId: tenant.id, protocol: "vnc", host: "127.0.0.1", credentialId: null };
    await save.connection({ ...vnc, name: "Arbeitsplatz", port: desk.port });
    // VNC opens its tab at once, and nothing listens on this port.
    for (const name of tills) await save.connection({ ...vnc, name, port: 9 });
    await save.connection({
      tenantId: tenant.id,
      name: "Konsole",
      protocol: "serial",
      host: path.join(scratch, "ttyV0"),
      settings: { baudRate: "115200" },
    });
    await save.connection({
      tenantId: tenant.id,
      name: "Geraeteseite",
      protocol: "web",
      host: `http://127.0.0.1:${page.address().port}/`,
      port: null,
      credentialId: null,
    });
    await saveShadowConnection(save, tenant.id, shadow);
  });
});
after(async () => {
  for (const child of children) child.kill("SIGTERM");
  await program?.stop();
  await desk?.stop();
  await shadow?.stop();
  page?.close();
  rmSync(scratch, { recursive: true, force: true });
});

const on = (display) => ({ env: { ...process.env, DISPLAY: display } });
const mainWindow = () => keyboardOf(program).mainWindow();
const xdotool = (...args) => keyboardOf(program).xdotool(...args);
const focusMain = () => keyboardOf(program).focusMain();

// The keys and buttons the server's display holds after these events.
function held(events) {
  const down = new Set();
  for (const event of events) {
    const [kind, detail] = event.split(" ");
    if (kind.endsWith("Press")) down.add(detail);
    else down.delete(detail);
  }
  return [...down];
}

const canvasWidth = () =>
  program.browser.execute(() => document.querySelector("canvas[data-remote-input]")?.width ?? null);
const activeTab = () => activeTabIn(program.browser);

test("keys and buttons held on the VNC canvas are let go on the server when Ctrl+K, Ctrl+Tab, another window or a release outside takes them", async () => {
  const { browser } = program;
  await (await row(browser, "Arbeitsplatz")).doubleClick();
  await waitFor(async () => (await canvasWidth()) === width, {
    what: "the served screen on the canvas",
    timeout: 30000,
  });
  await (await row(browser, "Kasse 1")).doubleClick();
  await waitFor(async () => (await activeTab())?.includes("Kasse 1"), { what: "the second tab" });
  await (await browser.$('//*[@role="tab"][contains(., "Arbeitsplatz")]')).click();
  await waitFor(async () => (await activeTab())?.includes("Arbeitsplatz"), { what: "the VNC tab" });

  const served = logRootEvents(desk.display, children, { buttons: true });
  execFileSync("xdotool", ["mousemove", "1", "1"], on(desk.display));
  await waitFor(
    () => {
      execFileSync("xdotool", ["key", "F12"], on(desk.display));
      return served.text().includes("F12");
    },
    { what: "xev", interval: 200 },
  );
  const since = () => {
    const at = served.mark();
    return () =>
      served
        .since(at)
        .filter((event) => event !== "KeyPress 0xffc9" && event !== "KeyRelease 0xffc9");
  };
  const canvas = await browser.$("canvas[data-remote-input]");
  const clickCanvas = () =>
    browser
      .action("pointer", { parameters: { pointerType: "mouse" } })
      .move({ origin: canvas, x: 0, y: 0 })
      .down({ button: 0 })
      .up({ button: 0 })
      .perform();
  // A marker key typed on the canvas: once it arrived, everything typed before it has.
  const marker = async (events, key, keysym) => {
    focusMain();
    await clickCanvas();
    xdotool("key", key);
    await waitFor(() => events().includes(`KeyRelease ${keysym}`), { what: `the key ${key}` });
    return events();
  };

  // Ctrl+K: the frame takes the K and opens the palette, which gets Ctrl's release.
  focusMain();
  await clickCanvas();
  let events = since();
  xdotool("keydown", "ctrl");
  await waitFor(() => events().includes("KeyPress 0xffe3"), { what: "Ctrl on the server" });
  xdotool("key", "k");
  await waitFor(() => browser.execute(() => document.querySelector('[role="combobox"]') !== null), {
    what: "the palette",
  });
  xdotool("keyup", "ctrl");
  xdotool("key", "Escape");
  let seen = await marker(events, "a", "0x61");
  assert.deepEqual(held(seen), [], seen.join(", "));
  assert.ok(seen.includes("KeyRelease 0xffe3"), seen.join(", "));

  // Ctrl+Tab: the next tab is shown, and Ctrl's release goes to it.
  events = since();
  xdotool("keydown", "ctrl");
  await waitFor(() => events().includes("KeyPress 0xffe3"), { what: "Ctrl on the server" });
  xdotool("key", "Tab");
  await waitFor(async () => (await activeTab())?.includes("Kasse 1"), { what: "the next tab" });
  xdotool("keyup", "ctrl");
  await (await browser.$('//*[@role="tab"][contains(., "Arbeitsplatz")]')).click();
  seen = await marker(events, "b", "0x62");
  assert.deepEqual(held(seen), [], seen.join(", "));

  // Another window takes the keyboard while Alt is held (what Alt+Tab does with a window manager).
  const other = spawnPeer("xev", ["-geometry", "100x100+0+0"], {
    ...(program.env ? { env: program.env } : {}),
    stdio: "ignore",
  });
  children.push(other);
  const otherId = await waitFor(
    () => {
      try {
        return execFileSync("xdotool", ["search", "--onlyvisible", "--name", "Event Tester"], {
          env: program.env,
          encoding: "utf8",
        })
          .trim()
          .split("\n")[0];
      } catch {
        return null;
      }
    },
    { what: "the other window" },
  );
  events = since();
  xdotool("keydown", "alt");
  await waitFor(() => events().includes("KeyPress 0xffe9"), { what: "Alt on the server" });
  xdotool("windowfocus", "--sync", otherId);
  xdotool("keyup", "alt");
  other.kill("SIGTERM");
  seen = await marker(events, "c", "0x63");
  assert.deepEqual(held(seen), [], seen.join(", "));

  // A button pressed on the canvas and let go outside it.
  events = since();
  const box = await browser.execute(() => {
    const r = document.querySelector("canvas[data-remote-input]").getBoundingClientRect();
    return {
      x: Math.round(r.x + r.width / 2),
      y: Math.round(r.y + r.height / 2),
      top: Math.round(r.y),
    };
  });
  await browser
    .action("pointer", { parameters: { pointerType: "mouse" } })
    .move({ x: box.x, y: box.y })
    .down({ button: 0 })
    .move({ x: box.x, y: Math.max(box.top - 30, 1) })
    .up({ button: 0 })
    .perform();
  seen = await marker(events, "d", "0x64");
  assert.deepEqual(held(seen), [], seen.join(", "));
  assert.ok(seen.includes("ButtonPress 1"), seen.join(", "));
});

test("with eight tabs in an 1100 px window the active tab is in view", async () => {
  const { browser } = program;
  for (const name of tills.slice(1)) await (await row(browser, name)).doubleClick();
  await waitFor(
    async () =>
      (await browser.execute(() => document.querySelectorAll('[role="tab"]').length)) === 8,
    { what: "eight tabs" },
  );
  xdotool("windowsize", "--sync", mainWindow().id, "1100", "720");
  await waitFor(async () => (await browser.execute(() => window.innerWidth)) === 1100, {
    what: "the page at 1100 px",
  });
  const inView = () =>
    browser.execute(() => {
      const strip = document.querySelector('[role="tablist"]').getBoundingClientRect();
      const tab = document.querySelector('[role="tab"][aria-selected="true"]');
      const box = tab.getBoundingClientRect();
      return {
        name: tab.textContent,
        inside: box.left >= strip.left - 0.5 && box.right <= strip.right + 0.5,
        overflows: document.querySelector('[role="tablist"]').scrollWidth > strip.width,
      };
    });
  // Ctrl+Tab round the strip and back to where it started: each tab comes into view in turn.
  focusMain();
  const names = [];
  for (let step = 0; step < 8; step++) {
    const before = (await inView()).name;
    xdotool("key", "ctrl+Tab");
    await waitFor(async () => (await inView()).name !== before, { what: "the next tab" });
    const seen = await inView();
    names.push(seen.name);
    assert.ok(seen.overflows, "the strip scrolls at this width");
    assert.ok(seen.inside, JSON.stringify(seen));
  }
  assert.equal(new Set(names).size, 8);
});

// Switches to the console's tab and types a line at once, in one run of xdotool, without the mouse
// after the switch: the line reaches the serial device and nothing else.
async function typedLineReachesConsole(word, switchKeys, { elsewhere }) {
  const { browser } = program;
  xdotool(...switchKeys, "type", word);
  xdotool("key", "Return");
  await waitFor(() => readFileSync(received, "latin1").includes(`${word}\r`), {
    what: `${word} at the serial device`,
  }).catch(async (error) => {
    const focus = await browser.execute(() => ({
      page: document.hasFocus(),
      active: document.activeElement?.className,
    }));
    throw new Error(
      `${error.message}: ${JSON.stringify(focus)}, device got ${JSON.stringify(readFileSync(received, "latin1"))}, elsewhere ${JSON.stringify(elsewhere())}`,
    );
  });
  assert.ok((await activeTab())?.includes("Konsole"));
  assert.ok(!elsewhere().includes(word.slice(0, 2)), elsewhere());
}

test("after Ctrl+Tab or Ctrl+Shift+Tab from a focused device page to a console, typing without the mouse reaches the console", async () => {
  const { browser } = program;
  // Only these two tabs: either way round, the next tab after the page is the console.
  for (const name of ["Arbeitsplatz", ...tills])
    await (await browser.$(`//*[@role="tab"][contains(., "${name}")]//button`)).click();
  await waitFor(
    async () =>
      (await browser.execute(() => document.querySelectorAll('[role="tab"]').length)) === 0,
    { what: "no tab left" },
  );
  await (await row(browser, "Konsole")).doubleClick();
  await waitFor(() => browser.execute(() => document.querySelector(".xterm") !== null), {
    what: "the console",
  });
  await (await row(browser, "Geraeteseite")).doubleClick();
  const main = mainWindow();
  const content = await waitFor(
    () =>
      browser.execute(() => {
        const host = document.querySelector('[data-session-host][aria-hidden="false"]');
        const r = host?.querySelector("[data-web-content]")?.getBoundingClientRect();
        return r && r.width > 0 ? { x: Math.round(r.x + 40), y: Math.round(r.y + 25) } : null;
      }),
    { what: "the device page's area" },
  );
  // The device page has the keyboard: what is typed there lands in its field.
  const focusPage = () => {
    const before = typedInPage.length;
    return waitFor(
      () => {
        focusMain();
        xdotool("mousemove", "--window", main.id, String(content.x), String(content.y));
        xdotool("click", "1");
        xdotool("type", "x");
        return typedInPage.length > before;
      },
      { what: "the device page taking keys", timeout: 30000, interval: 1000 },
    );
  };
  const cases = [
    { word: "eins", keys: "ctrl+Tab" },
    { word: "zwei", keys: "ctrl+shift+Tab" },
  ];
  for (const { word, keys } of cases) {
    await (await browser.$('//*[@role="tab"][contains(., "Geraeteseite")]')).click();
    await focusPage();
    await typedLineReachesConsole(word, ["key", keys], {
      elsewhere: () => typedInPage,
    });
  }
});

// The certificate question is a GTK dialog of the program, outside the page.
const certificateQuestion = () =>
  shownWindowsNamed(program, "Remotedesktop: Serverzertifikat prüfen")[0] ?? null;

test("after Ctrl+Alt+Right and Ctrl+Tab or a click on the console's tab from a focused RDP picture, typing reaches the console", async () => {
  const { browser } = program;
  // Beside the console and the device page the test before left open.
  await (await row(browser, "Leitstand")).doubleClick();
  const question = await waitFor(certificateQuestion, {
    what: "the certificate question",
    timeout: 30000,
  });
  // "Abbrechen" has the focus, "Verbinden" is the next button.
  xdotool("windowfocus", "--sync", question, "key", "Tab", "Return");
  await waitFor(
    () => browser.execute(() => document.documentElement.classList.contains("native-hole")),
    { what: "the connected picture", timeout: 30000 },
  );
  const main = mainWindow();
  // A point of the picture away from the served display's window, so that keys there go to its root.
  const point = await browser.execute(() => {
    const host = document.querySelector('[data-session-host][aria-hidden="false"]');
    const r = host.getBoundingClientRect();
    return { x: Math.round(r.x + r.width * 0.75), y: Math.round(r.y + r.height * 0.75) };
  });
  const served = logRootEvents(shadow.display, children);
  // The picture has the keyboard once a key typed after a click on it reaches the server.
  const focusPicture = () => {
    const at = served.mark();
    return waitFor(
      () => {
        focusMain();
        xdotool("mousemove", "--window", main.id, String(point.x), String(point.y));
        xdotool("click", "1");
        xdotool("key", "F12");
        return served.text().slice(at).includes("F12");
      },
      { what: "the picture taking keys", timeout: 30000, interval: 1000 },
    );
  };
  const tabCentre = (name) =>
    browser.execute((label) => {
      const tab = [...document.querySelectorAll('[role="tab"]')].find((t) =>
        t.textContent.includes(label),
      );
      const r = tab.getBoundingClientRect();
      return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };
    }, name);
  const cases = [
    // Ctrl+Alt+Right gives the keyboard to the program; the console is the tab after the picture.
    { word: "drei", switchKeys: async () => ["key", "ctrl+alt+Right", "key", "ctrl+Tab"] },
    {
      word: "vier",
      switchKeys: async () => {
        const tab = await tabCentre("Konsole");
        return ["mousemove", "--window", main.id, String(tab.x), String(tab.y), "click", "1"];
      },
    },
  ];
  for (const { word, switchKeys } of cases) {
    await (await browser.$('//*[@role="tab"][contains(., "Leitstand")]')).click();
    await focusPicture();
    const keys = await switchKeys();
    const at = served.mark();
    await typedLineReachesConsole(word, keys, {
      // The letters the served display got meanwhile.
      elsewhere: () =>
        served
          .since(at)
          .filter((event) => event.startsWith("KeyPress 0x"))
          .map((event) => String.fromCharCode(parseInt(event.split(" ")[1], 16)))
          .join(""),
    });
  }
});
