// The native views at the desktop's scalings, in the real program: at each window scale (GDK_SCALE)
// and text scale (GDK_DPI_SCALE, Xft.dpi from the X resources or a settings daemon) the web view and
// the Remote Desktop picture lie over their panels, measured in the window's device pixels against
// the page's own measure of its panel, and the Remote Desktop client asks for the panel's size in
// device pixels.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { createServer } from "node:http";
import path from "node:path";
import { shownWindowsNamed, startProgram, viewableWindows, waitFor } from "./support/program.mjs";
import { row, setUpInventory } from "./support/inventory.mjs";
import { shown } from "./support/ui.mjs";
import { startShadowServer } from "./support/rdpd.mjs";
import { startRdpSizeProbe } from "./support/rdp_size_probe.mjs";
import { spawnPeer } from "./support/peer.mjs";
import { captureWindow } from "./support/xwd.mjs";

// Colours the program's own page never shows.
const served = { root: 0x00ff00, block: 0xffff00 };
const devicePage = 0xff00ff;
let shadow;
let probe;
let web;

before(async () => {
  shadow = await startShadowServer({
    width: 800,
    height: 600,
    colour: "#00ff00",
    block: "#ffff00",
  });
  probe = await startRdpSizeProbe();
  web = createServer((request, response) => {
    response.writeHead(200, { "content-type": "text/html" });
    response.end('<html style="height:100%;background:#ff00ff"><body></body></html>');
  });
  await new Promise((resolve) => web.listen(0, "127.0.0.1", resolve));
});
after(async () => {
  await shadow?.stop();
  await probe?.stop();
  await new Promise((resolve) => (web ? web.close(resolve) : resolve()));
});

// A desktop's scaling: the program's environment, and what runs on its display before it starts.
const scalings = [
  { name: "100 %" },
  { name: "125 % text (GDK_DPI_SCALE)", env: { GDK_DPI_SCALE: "1.25" } },
  { name: "150 % text (Xft.dpi 144)", resources: "Xft.dpi: 144\n" },
  { name: "125 % text (settings daemon)", xsettings: "Xft/DPI 122880\n" },
  { name: "200 % window (GDK_SCALE)", env: { GDK_SCALE: "2" } },
  { name: "200 % window, 125 % text", env: { GDK_SCALE: "2", GDK_DPI_SCALE: "1.25" } },
];

async function prepare(scaling, desktop) {
  const env = { ...process.env, DISPLAY: desktop.display };
  if (scaling.resources) execFileSync("xrdb", ["-merge"], { input: scaling.resources, env });
  if (scaling.xsettings) {
    const config = path.join(desktop.home.root, "xsettingsd.conf");
    writeFileSync(config, scaling.xsettings);
    const daemon = spawnPeer("xsettingsd", ["-c", config], {
      env,
      stdio: ["ignore", "ignore", "pipe"],
    });
    desktop.children.push(daemon);
    // It serves the settings once it owns the display's settings selection.
    let said = "";
    daemon.stderr.on("data", (chunk) => (said += chunk));
    await waitFor(() => said.includes("Took ownership of selection"), {
      what: "the settings daemon",
    });
  }
}

// The bounding box, in the capture's pixels, of the pixels near one of the colours.
function boxOf(capture, colours) {
  const near = (a, b) =>
    [0, 8, 16].every((shift) => Math.abs(((a >> shift) & 255) - ((b >> shift) & 255)) <= 12);
  let left = Infinity;
  let top = Infinity;
  let right = -1;
  let bottom = -1;
  for (let y = 0; y < capture.height; y++)
    for (let x = 0; x < capture.width; x++) {
      const pixel = capture.rgb[y * capture.width + x];
      if (!colours.some((c) => near(pixel, c))) continue;
      left = Math.min(left, x);
      right = Math.max(right, x);
      top = Math.min(top, y);
      bottom = Math.max(bottom, y);
    }
  return right < 0 ? null : { x: left, y: top, width: right - left + 1, height: bottom - top + 1 };
}

// The panel of the shown tab in CSS pixels, and the page's own CSS width.
const panelOf = (browser, selector) =>
  browser.execute((selector) => {
    const host = document.querySelector('[data-session-host][aria-hidden="false"]');
    const panels = [...(host?.querySelectorAll(selector) ?? [])];
    const panel = panels.reverse().find((p) => p.getBoundingClientRect().height > 0);
    if (!panel) return null;
    const r = panel.getBoundingClientRect();
    return {
      rect: { x: r.x, y: r.y, width: r.width, height: r.height },
      pageWidth: document.documentElement.getBoundingClientRect().width,
    };
  }, selector);

const rounded = (r) => Object.fromEntries(Object.entries(r).map(([k, v]) => [k, Math.round(v)]));
// Each edge within slack of the other's.
const within = (a, b, slack) =>
  [
    [a.x, b.x],
    [a.y, b.y],
    [a.x + a.width, b.x + b.width],
    [a.y + a.height, b.y + b.height],
  ].every(([p, q]) => Math.abs(p - q) <= slack);

for (const scaling of scalings) {
  test(`the native views lie over their panels at ${scaling.name}`, async () => {
    const program = await startProgram({
      screen: "3000x2000x24",
      env: () => scaling.env ?? {},
      prepare: (desktop) => prepare(scaling, desktop),
    });
    try {
      const { browser } = program;
      await setUpInventory(browser, "Nordlicht-2026", async (save) => {
        const tenant = (await save.tenant({ name: "Nordwerk" })).id;
        const credential = (
          await save.credential(
            { tenantId: tenant, name: "Konto", username: "bediener", kind: "password" },
            "beliebig-1",
          )
        ).id;
        // No fixed resolution: the client asks for the panel's size; the picture fills the panel.
        const rdp = { smartSizing: true, nla: false };
        for (const [name, port] of [
          ["Leitstand", shadow.port],
          ["Sonde", probe.port],
        ])
          await save.connection({
            tenantId: tenant,
            name,
            protocol: "rdp",
            host: "127.0.0.1",
            port,
            credentialId: credential,
            settings: rdp,
          });
        await save.connection({
          tenantId: tenant,
          name: "Geraet",
          protocol: "web",
          host: `http://127.0.0.1:${web.address().port}/`,
        });
      });
      const main = () =>
        viewableWindows(program.display).sort((a, b) => b.width * b.height - a.width * a.height)[0];
      // Clicked in the page: the driver's own clicks miss by the text scale.
      const open = async (name) => {
        const element = await row(browser, name);
        await browser.execute(
          (e) => e.dispatchEvent(new MouseEvent("dblclick", { bubbles: true })),
          element,
        );
        const tab = await shown(
          browser,
          `//*[@role="tab"][normalize-space(.)="${name}"]`,
          `the tab ${name}`,
        );
        await browser.execute((e) => e.click(), tab);
      };
      const acceptCertificate = async () => {
        const question = await waitFor(
          () => shownWindowsNamed(program, "Remotedesktop: Serverzertifikat prüfen")[0],
          { what: "the certificate question", timeout: 30000 },
        );
        execFileSync("xdotool", ["windowfocus", "--sync", question, "key", "Tab", "Return"], {
          env: program.env,
        });
      };
      // The panel in device pixels by the page's own measure: the window's width over the page's.
      const expected = async (selector) => {
        const { rect, pageWidth } = await waitFor(() => panelOf(browser, selector), {
          what: "the panel",
        });
        const scale = main().width / pageWidth;
        return {
          x: rect.x * scale,
          y: rect.y * scale,
          width: rect.width * scale,
          height: rect.height * scale,
        };
      };
      // Every view is measured, also after one is misplaced; the faults are told together.
      const faults = [];
      const lies = async (what, selector, colours) => {
        let want = null;
        let seen = null;
        const placed = await waitFor(
          async () => {
            want = await expected(selector);
            seen = boxOf(captureWindow(program.display, main().id), colours);
            return seen && within(seen, want, 2);
          },
          { what: `the ${what} over its panel`, timeout: 30000 },
        ).then(
          () => true,
          () => false,
        );
        const where = `the ${what} at ${JSON.stringify(seen)}, its panel at ${JSON.stringify(rounded(want ?? {}))}`;
        console.log(`${scaling.name}: ${where}`);
        if (!placed) faults.push(where);
      };

      await open("Geraet");
      await lies("web view", "[data-web-content]", [devicePage]);

      await open("Leitstand");
      await acceptCertificate();
      await lies("RDP picture", "[data-session-area] div.min-h-0.flex-1", [
        served.root,
        served.block,
      ]);

      const asked = probe.requests().length;
      await open("Sonde");
      await acceptCertificate();
      await waitFor(() => probe.requests().length > asked, { what: "the probe's connection" });
      const panel = await expected("[data-session-area] div.min-h-0.flex-1");
      const request = probe.requests()[asked];
      console.log(
        `${scaling.name}: RDP asked ${JSON.stringify(request)} for ${JSON.stringify(rounded(panel))}`,
      );
      // The client asks for an even width.
      if (Math.abs(request.width - panel.width) > 2 || Math.abs(request.height - panel.height) > 2)
        faults.push(
          `asked ${request.width} x ${request.height} for a panel of ${JSON.stringify(rounded(panel))}`,
        );
      assert.deepEqual(faults, []);
    } finally {
      await program.stop();
    }
  });
}
