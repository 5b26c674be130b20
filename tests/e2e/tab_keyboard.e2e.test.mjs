// Real X keys (xdotool) in the real window: keys typed right after a switch from the command palette
// reach the tab's own keyboard target without a click, for every kind whose target is not a
// terminal: the active file pane of an SFTP tab (its selection moves), a device page (its input
// field gets the text, as the page reports), a Remote Desktop picture (the served display logs the
// keys) and a VNC tab opened from the palette, whose picture takes the keys once it is up.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync, chmodSync } from "node:fs";
import { tmpdir } from "node:os";
import net from "node:net";
import path from "node:path";
import {
  activeTab,
  clickAt,
  keyboardOf,
  logRootEvents,
  runFromPalette,
} from "./support/keyboard.mjs";
import { shownWindowsNamed, startProgram, waitFor } from "./support/program.mjs";
import { setUpInventory } from "./support/inventory.mjs";
import { saveShadowConnection, startShadowServer } from "./support/rdpd.mjs";
import { saveSshdConnections, startSshd } from "./support/sshd.mjs";
import { shown } from "./support/ui.mjs";
import { startVncServer } from "./support/vncd.mjs";
import { startWebFixture } from "./support/webd.mjs";

let sshd;
let web;
let shadow;
let program;
let keys;
let remote;
const children = [];

// A loopback proxy to `port` that holds the connections it takes until open() is called: a server
// that has not answered yet.
async function gatedProxy(port) {
  let opened = false;
  const waiting = [];
  const sockets = [];
  const pass = (socket) => {
    const upstream = net.connect({ host: "127.0.0.1", port });
    sockets.push(upstream);
    socket.pipe(upstream).pipe(socket);
    const end = () => {
      socket.destroy();
      upstream.destroy();
    };
    socket.on("error", end).on("close", end);
    upstream.on("error", end).on("close", end);
  };
  const server = net.createServer((socket) => {
    sockets.push(socket);
    if (opened) pass(socket);
    else waiting.push(socket);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    port: server.address().port,
    open: () => {
      opened = true;
      waiting.splice(0).forEach(pass);
    },
    stop: () => {
      sockets.forEach((socket) => socket.destroy());
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

before(async () => {
  sshd = await startSshd();
  web = await startWebFixture("admin", "geheim");
  shadow = await startShadowServer({
    width: 800,
    height: 600,
    colour: "#3366cc",
    block: "#ff8800",
  });
  remote = mkdtempSync(path.join(tmpdir(), "vantorel-e2e-tabkeys-"));
  chmodSync(remote, 0o755);
  for (const name of ["anton.txt", "berta.txt", "caesar.txt", "dora.txt"])
    writeFileSync(path.join(remote, name), name);
  mkdirSync(path.join(remote, "local"));
});
after(async () => {
  for (const child of children.reverse()) child.kill("SIGTERM");
  await shadow?.stop();
  web?.child.kill();
  await sshd?.stop();
  if (remote) rmSync(remote, { recursive: true, force: true });
});

// The program with the four connections; the VNC server sits behind `vncPort`.
async function startWithInventory(scaling, vncPort) {
  program = await startProgram({ env: () => scaling.env ?? {}, screen: scaling.screen });
  keys = keyboardOf(program);
  await setUpInventory(program.browser, "Nordlicht-2026", async (save) => {
    const tenant = await save.tenant({ name: "Nordwerk" });
    await saveSshdConnections(
      save,
      tenant.id,
      sshd,
      ["Dateiablage"],
      () => ({ remotePath: remote, localPath: path.join(remote, "local") }),
      "sftp",
    );
    await save.connection({
      tenantId: tenant.id,
      name: "Geraeteseite",
      protocol: "web",
      host: `http://127.0.0.1:${web.ports.main}/typing`,
    });
    await saveShadowConnection(save, tenant.id, shadow);
    await save.connection({
      tenantId: tenant.id,
      name: "Anzeigetafel",
      protocol: "vnc",
      host: "127.0.0.1",
      port: vncPort,
    });
  });
}

const remoteEntry = (name) =>
  `//*[@data-file-pane="remote"]//*[@role="option"][.//span[normalize-space(.)="${name}"]]`;
// The names of the selected entries of the server's pane.
const selectedRemote = () =>
  program.browser.execute(() =>
    [
      ...document.querySelectorAll(
        '[data-file-pane="remote"] [role="option"][aria-selected="true"]',
      ),
    ].map((option) => option.dataset.path.split("/").pop()),
  );
// The records of the fixture's log from this run's page on.
let pageSince = 0;
const typedInPage = async () =>
  (await web.log())
    .slice(pageSince)
    .filter((r) => r.report?.kind === "input" && r.report.field === "typed")
    .map((r) => r.report.value)
    .at(-1) ?? "";
const nativeShown = () =>
  program.browser.execute(() => document.documentElement.classList.contains("native-hole"));

// The state a tab's tooltip names.
const tabState = (name) =>
  program.browser.execute(
    (label) =>
      [...document.querySelectorAll('[role="tab"]')]
        .find((tab) => tab.textContent.includes(label))
        ?.getAttribute("title")
        ?.split(" · ")
        .pop() ?? null,
    name,
  );

async function switchedTo(name) {
  await waitFor(async () => (await activeTab(program.browser))?.includes(name), {
    what: `the tab ${name}`,
  });
}

// What the test saw of the page's keyboard when a check failed.
const focusReport = () =>
  program.browser.execute(() => {
    const active = document.activeElement;
    return `the page's focus is on ${active?.tagName} ${active?.getAttribute("data-session-host") ?? active?.getAttribute("role") ?? ""}`;
  });

// Opened from the palette and answered by real clicks, which land where they should at every scale.
async function openSessions() {
  const { browser } = program;
  await runFromPalette(program, "Dateiablage");
  await clickAt(
    program,
    await shown(browser, `//button[normalize-space(.)="Vertrauen & verbinden"]`),
  );
  await clickAt(program, await shown(browser, remoteEntry("anton.txt"), "the remote files"));
  await waitFor(async () => (await selectedRemote()).join() === "anton.txt", {
    what: "anton.txt selected",
  });

  pageSince = (await web.log()).length;
  await runFromPalette(program, "Geraeteseite", [], { click: true });
  await waitFor(
    async () =>
      (await web.log())
        .slice(pageSince)
        .some((r) => r.report?.kind === "loaded" && r.report.page === "/typing"),
    { what: "the device page loaded", timeout: 30000 },
  );

  await runFromPalette(program, "Leitstand", [], { click: true });
  const question = await waitFor(
    () => shownWindowsNamed(program, "Remotedesktop: Serverzertifikat prüfen")[0] ?? null,
    { what: "the certificate question", timeout: 30000 },
  );
  // "Abbrechen" has the focus, "Verbinden" is the next button.
  keys.xdotool("windowfocus", "--sync", question, "key", "Tab", "Return");
  await waitFor(nativeShown, { what: "the connected picture", timeout: 30000 });
}

const scalings = [
  { name: "100 %" },
  { name: "200 % window (GDK_SCALE)", env: { GDK_SCALE: "2" }, screen: "3840x2160x24" },
];

// Each kind twice, at once and after a short pause, always coming from another kind's tab.
async function switchToEachKind() {
  const served = logRootEvents(shadow.display, children);
  const outcomes = [];
  for (const pause of [0, 0.06]) {
    const rest = pause > 0 ? ["sleep", String(pause)] : [];

    const before = (await selectedRemote()).join();
    await runFromPalette(program, "Dateiablage", [...rest, "key", "Down"], { click: true });
    await switchedTo("Dateiablage");
    const moved = await waitFor(
      async () => {
        const now = (await selectedRemote()).join();
        return now !== before && now !== "" ? now : null;
      },
      { what: "the remote selection to move", timeout: 5000 },
    ).catch(async () => `still ${before}; ${await focusReport()}`);
    outcomes.push({ kind: "sftp", pause, got: moved });

    const typed = `hallo${pause > 0 ? "x" : ""}`;
    const had = await typedInPage();
    await runFromPalette(program, "Geraeteseite", [...rest, "type", typed], { click: true });
    await switchedTo("Geraeteseite");
    // Every letter, once. Letters typed while the keyboard was still on its way may come in out of
    // order: the main view hands keys it did not use back to the window, after the page took it.
    const sorted = (text) => [...text].sort().join("");
    const inPage = await waitFor(
      async () => {
        const now = await typedInPage();
        if (sorted(now) !== sorted(had + typed)) return null;
        if (!now.endsWith(typed)) console.log(`the page got ${now.slice(had.length)} for ${typed}`);
        return typed;
      },
      { what: `${typed} in the page`, timeout: 5000 },
    ).catch(async () => `page has "${await typedInPage()}"; ${await focusReport()}`);
    outcomes.push({ kind: "web", pause, got: inPage });

    const marker = pause > 0 ? "qwz" : "pxj";
    const at = served.mark();
    await runFromPalette(program, "Leitstand", [...rest, "type", marker], { click: true });
    await switchedTo("Leitstand");
    const letters = [...marker].map((c) => `KeyPress 0x${c.charCodeAt(0).toString(16)}`);
    const onServer = await waitFor(
      () => (letters.every((letter) => served.since(at).includes(letter)) ? marker : null),
      { what: `${marker} on the served display`, timeout: 5000 },
    ).catch(async () => `server got ${served.since(at).join(", ")}; ${await focusReport()}`);
    outcomes.push({ kind: "rdp", pause, got: onServer });
  }
  const expected = (kind, pause) =>
    kind === "sftp"
      ? ["berta.txt", "caesar.txt"][pause > 0 ? 1 : 0]
      : kind === "web"
        ? `hallo${pause > 0 ? "x" : ""}`
        : pause > 0
          ? "qwz"
          : "pxj";
  const wrong = outcomes.filter(({ kind, pause, got }) => got !== expected(kind, pause));
  assert.deepEqual(wrong, []);
}

// Opened, and left for another tab while its server has not answered yet.
async function switchToConnectingVnc(vnc, vncGate) {
  const served = logRootEvents(vnc.display, children);
  await runFromPalette(program, "Anzeigetafel", [], { click: true });
  await switchedTo("Anzeigetafel");
  await runFromPalette(program, "Dateiablage", [], { click: true });
  await switchedTo("Dateiablage");
  assert.equal(await tabState("Anzeigetafel"), "Verbindet…");
  await runFromPalette(program, "Anzeigetafel", ["type", "a"], { click: true });
  await switchedTo("Anzeigetafel");
  vncGate.open();
  await waitFor(async () => (await tabState("Anzeigetafel")) === "Verbunden", {
    what: "the VNC session connected",
    timeout: 30000,
  });
  const marker = "vnc";
  const letters = [...marker].map((c) => `KeyPress 0x${c.charCodeAt(0).toString(16)}`);
  const at = served.mark();
  await waitFor(
    () => {
      keys.focusMain();
      keys.xdotool("type", marker);
      return letters.every((letter) => served.since(at).includes(letter));
    },
    { what: `${marker} on the VNC server`, timeout: 10000, interval: 1500 },
  ).catch(async (error) => {
    throw new Error(`${error.message}; ${await focusReport()}`);
  });
}

for (const scaling of scalings) {
  test(`keys typed right after a palette switch reach the SFTP pane, the device page, the Remote Desktop picture and a VNC picture once it is up (${scaling.name})`, async () => {
    // x11vnc serves one client: a server of this run's own.
    const vnc = await startVncServer({ width: 640, height: 480, colour: "#2e8b57" });
    const vncGate = await gatedProxy(vnc.port);
    try {
      await startWithInventory(scaling, vncGate.port);
      await openSessions();
      await switchToEachKind();
      await switchToConnectingVnc(vnc, vncGate);
    } finally {
      await program?.stop();
      await vncGate.stop();
      await vnc.stop();
    }
  });
}
