// A VNC session in the real program against a loopback x11vnc: opened from the navigator, the
// served screen's size and colour shown on the canvas, and the server's client gone with the tab.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startProgram, waitFor } from "./support/program.mjs";
import { button } from "./support/ui.mjs";
import { row, setUpInventory } from "./support/inventory.mjs";
import { startVncServer } from "./support/vncd.mjs";

// A size no default would give and a colour no empty canvas has.
const width = 800;
const height = 600;
let server;
let program;
before(async () => {
  server = await startVncServer({ width, height, colour: "#2e8b57" });
  program = await startProgram();
  await setUpInventory(program.browser, "Nordlicht-2026", async (save) => {
    const tenant = await save.tenant({ name: "Nordwerk" });
    await save.connection({
      tenantId: tenant.id,
      name: "Bildschirm",
      protocol: "vnc",
      host: "127.0.0.1",
      port: server.port,
      credentialId: null,
    });
  });
});
after(async () => {
  await program?.stop();
  await server?.stop();
});

// The canvas's size and the colour of a pixel well inside it, or null while there is no canvas.
const canvasState = (browser) =>
  browser.execute(() => {
    const canvas = document.querySelector("canvas[data-remote-input]");
    if (!canvas) return null;
    const [r, g, b] = canvas.getContext("2d").getImageData(400, 300, 1, 1).data;
    return { width: canvas.width, height: canvas.height, rgb: [r, g, b] };
  });

test("a VNC session shows the served screen and ends on the server with its tab", async () => {
  const { browser } = program;
  await (await row(browser, "Bildschirm")).doubleClick();
  let last;
  const shown = await waitFor(
    async () => {
      const state = (last = await canvasState(browser));
      return state?.width === width && state.rgb.join() === "46,139,87" ? state : null;
    },
    { what: "the served screen on the canvas", timeout: 30000 },
  ).catch((error) => {
    throw new Error(`${error.message}; the canvas: ${JSON.stringify(last)}`);
  });
  assert.deepEqual(shown, { width, height, rgb: [46, 139, 87] });

  await (await button(browser, "„Bildschirm“ trennen")).click();
  await waitFor(async () => (await canvasState(browser)) === null, { what: "the canvas to go" });
  // x11vnc without -forever exits when its one client leaves.
  await server.exited;
});
