// A Remote Desktop session in the real program against FreeRDP's shadow server on loopback: opened
// from the navigator, its certificate accepted in the native question, the served desktop shown at
// the panel's place, the control's events in "rdp.log", the local disconnect with the tab, a menu
// seen and pointed at through the picture's cut-out, and another tab hiding the picture.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { shownWindowsNamed, startProgram, viewableWindows, waitFor } from "./support/program.mjs";
import { button, openTab } from "./support/ui.mjs";
import { row, setUpInventory } from "./support/inventory.mjs";
import { saveShadowConnection, startShadowServer } from "./support/rdpd.mjs";
import { captureWindow } from "./support/xwd.mjs";

const width = 800;
const height = 600;
let server;
let program;
before(async () => {
  server = await startShadowServer({ width, height, colour: "#3366cc", block: "#ff8800" });
  program = await startProgram();
  await setUpInventory(program.browser, "Nordlicht-2026", async (save) => {
    const tenant = await save.tenant({ name: "Nordwerk" });
    await saveShadowConnection(save, tenant.id, server);
    // A second tab: VNC opens its tab at once, and nothing listens on this port.
    await save.connection({
      tenantId: tenant.id,
      name: "Kasse",
      protocol: "vnc",
      host: "127.0.0.1",
      port: 9,
    });
  });
});
after(async () => {
  await program?.stop();
  await server?.stop();
});

const rdpLog = () => {
  const file = path.join(program.home.appData, "logs", "rdp.log");
  return existsSync(file) ? readFileSync(file, "utf8") : "";
};

// The certificate question is a GTK dialog of the program, outside the page: found by its title
// and answered from the keyboard ("Abbrechen" has the focus, "Verbinden" is the next button).
const questionWindow = () =>
  shownWindowsNamed(program, "Remotedesktop: Serverzertifikat prüfen")[0] ?? null;

// The panel's place in the window, in CSS pixels (the display's scale is 1): the innermost
// element that fills the rest of the session area.
const panelBounds = (browser) =>
  browser.execute(() => {
    const panels = [...document.querySelectorAll("[data-session-area] div.min-h-0.flex-1")];
    const panel = panels.reverse().find((p) => p.getBoundingClientRect().height > 0);
    if (!panel) return null;
    const r = panel.getBoundingClientRect();
    return { x: Math.round(r.x), y: Math.round(r.y), width: r.width, height: r.height };
  });

function near(a, b) {
  return [0, 8, 16].every((shift) => Math.abs(((a >> shift) & 255) - ((b >> shift) & 255)) <= 8);
}

const servedScreen = () => {
  const root = /Window id: (0x[0-9a-f]+)/.exec(
    execFileSync("xwininfo", ["-root", "-display", server.display], { encoding: "utf8" }),
  )[1];
  return captureWindow(server.display, root);
};

const mainWindow = () =>
  viewableWindows(program.display).sort((a, b) => b.width * b.height - a.width * a.height)[0];

// Samples the panel on a 20-pixel grid at 1:1 against the served screen.
function comparePanel(served, main, bounds) {
  const shown = captureWindow(program.display, main.id);
  let bad = 0;
  let total = 0;
  let mismatch = "";
  const w = Math.min(width, bounds.width);
  const h = Math.min(height, bounds.height);
  for (let y = 5; y < h; y += 20) {
    for (let x = 5; x < w; x += 20) {
      total++;
      const want = served.rgb[y * served.width + x];
      const got = shown.rgb[(bounds.y + y) * shown.width + bounds.x + x];
      if (!near(want, got)) {
        bad++;
        mismatch = `(${x},${y}) ${got.toString(16)} instead of ${want.toString(16)}`;
      }
    }
  }
  return { bad, total, mismatch };
}

const nativeHole = () =>
  program.browser.execute(() => document.documentElement.classList.contains("native-hole"));

test("an RDP session shows the served desktop and logs its events", async () => {
  const { browser, display } = program;
  await (await row(browser, "Leitstand")).doubleClick();

  const question = await waitFor(questionWindow, {
    what: "the certificate question",
    timeout: 30000,
  }).catch((error) => {
    const tree = execFileSync("xwininfo", ["-root", "-tree", "-display", display], {
      encoding: "utf8",
    });
    throw new Error(`${error.message}; rdp.log: ${rdpLog()}; windows: ${tree}`);
  });
  execFileSync("xdotool", ["windowfocus", "--sync", question, "key", "Tab", "Return"], {
    env: program.env,
  });
  await waitFor(() => /OnConnected \(dispid 2\)/.test(rdpLog()), {
    what: "OnConnected in rdp.log",
    timeout: 30000,
  });
  const lines = rdpLog().trim().split("\n");
  const pattern = /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} ([0-9a-f]{8}) (\w+) \(dispid (\d+)\)/;
  const connecting = lines.map((l) => pattern.exec(l)).find((m) => m?.[2] === "OnConnecting");
  const connected = lines.map((l) => pattern.exec(l)).find((m) => m?.[2] === "OnConnected");
  assert.ok(connecting && connected, rdpLog());
  assert.equal(connecting[3], "1");
  assert.equal(connected[3], "2");
  assert.equal(connected[1], connecting[1]);

  // 1:1 at the panel's top-left corner: the window's pixels there are the served screen's.
  const served = servedScreen();
  const main = mainWindow();
  const bounds = await panelBounds(browser);
  assert.ok(bounds, "the panel");
  let mismatch = "";
  await waitFor(
    () => {
      const seen = comparePanel(served, main, bounds);
      mismatch = seen.mismatch;
      return seen.bad <= seen.total / 100;
    },
    { what: "the served desktop in the panel", timeout: 30000 },
  ).catch((error) => {
    throw new Error(`${error.message}: ${mismatch}; rdp.log: ${rdpLog()}`);
  });

  await (await button(browser, "„Leitstand“ trennen")).click();
  await waitFor(
    () =>
      rdpLog()
        .split("\n")
        .some((l) => l.includes(` ${connected[1]} OnDisconnected (dispid 4) code=1`)),
    { what: "OnDisconnected code=1 in rdp.log", timeout: 15000 },
  );
});

test("a menu over the session shows and takes the pointer through its cut-out", async () => {
  const { browser, display } = program;
  const before = (rdpLog().match(/OnConnected \(dispid 2\)/g) ?? []).length;
  await (await row(browser, "Leitstand")).doubleClick();
  // The certificate is stored now: no question.
  await waitFor(() => (rdpLog().match(/OnConnected \(dispid 2\)/g) ?? []).length > before, {
    what: "the second OnConnected",
    timeout: 30000,
  });
  const served = servedScreen();
  const main = mainWindow();
  const bounds = await panelBounds(browser);
  // A menu over the session shows through its cut-out; closing it gives the picture back.
  await (await browser.$('//*[@role="menubar"]//*[normalize-space(.)="Datei"]')).click();
  const menu = await waitFor(
    () =>
      browser.execute(() => {
        const r = document.querySelector('[role="menu"]')?.getBoundingClientRect();
        return r && r.height > 0 ? { x: r.x, y: r.y, width: r.width, height: r.height } : null;
      }),
    { what: "the menu" },
  );
  const px = Math.round(Math.max(menu.x + 10, bounds.x + 10));
  const py = Math.round(menu.y + menu.height - 10);
  assert.ok(px < menu.x + menu.width && py > bounds.y + 10, JSON.stringify({ menu, bounds }));
  const servedThere = served.rgb[(py - bounds.y) * served.width + (px - bounds.x)];
  const shownThere = () => {
    const shown = captureWindow(display, main.id);
    return shown.rgb[py * shown.width + px];
  };
  await waitFor(() => !near(shownThere(), servedThere), { what: "the menu through its cut-out" });
  // The pointer over the cut-out reaches the page: the menu item beneath it lights up.
  const itemThere = () =>
    browser.execute(
      (x, y) => document.elementFromPoint(x, y)?.closest('[role="menuitem"]')?.textContent ?? null,
      px,
      py,
    );
  const item = await itemThere();
  assert.ok(item, "a menu item at the sampled point");
  execFileSync("xdotool", ["mousemove", "--window", main.id, String(px), String(py)], {
    env: program.env,
  });
  await waitFor(
    () =>
      browser.execute(
        (x, y) =>
          document
            .elementFromPoint(x, y)
            ?.closest('[role="menuitem"]')
            ?.hasAttribute("data-highlighted") ?? false,
        px,
        py,
      ),
    { what: `the pointer on "${item}"` },
  );
  await browser.keys("Escape");
  await waitFor(() => near(shownThere(), servedThere), { what: "the picture after the menu" });
});

test("another tab hides the session and its hole in the page; its own tab shows them again", async () => {
  const { browser } = program;
  assert.ok(await nativeHole(), "the session's tab is the selected one");
  const served = servedScreen();
  const main = mainWindow();
  const bounds = await panelBounds(browser);
  await (await row(browser, "Kasse")).doubleClick();
  await waitFor(async () => !(await nativeHole()), { what: "the hole to go with the other tab" });
  await waitFor(
    () => {
      const seen = comparePanel(served, main, bounds);
      return seen.bad >= seen.total * 0.9;
    },
    { what: "the remote picture to be hidden" },
  );
  await openTab(browser, "Leitstand");
  await waitFor(nativeHole, { what: "the hole back with the session's tab" });
  await waitFor(
    () => {
      const seen = comparePanel(served, main, bounds);
      return seen.bad <= seen.total / 100;
    },
    { what: "the remote picture back" },
  );
});
