// A keyboard of the test's own on a compositor, which types through the compositor as a real
// keyboard does (vantorel-virtual-keyboard on wlroots, vantorel-mutter-keyboard on mutter: lines
// "press KEYSYM", "release KEYSYM", "type TEXT", each answered "ok"), and what the tests of a Remote
// Desktop picture's own keys type with it.
import assert from "node:assert/strict";
import { spawnPeer } from "./peer.mjs";
import { inPage, waitFor } from "./program.mjs";
import { markerOrArrowPresses } from "./keyboard.mjs";

// Starts the typist in `env`; resolves, once it is ready, with keys(...lines), which sends each line
// once the compositor has taken the one before. The typist joins `children`.
export async function startTypist(binary, env, children) {
  const child = spawnPeer(binary, [], { env, stdio: ["pipe", "pipe", "ignore"] });
  children.push(child);
  let out = "";
  child.stdout.on("data", (chunk) => (out += chunk));
  await waitFor(() => out.includes("\n"), { what: "the test's keyboard" });
  assert.equal(out, "ready\n");
  const answers = () => out.replace(/^ready\n/, "");
  return async (...lines) => {
    for (const line of lines) {
      const seen = answers().length;
      child.stdin.write(`${line}\n`);
      await waitFor(() => answers().slice(seen).includes("\n"), { what: `"${line}"` });
      assert.equal(answers().slice(seen), "ok\n");
    }
  };
}

// From now on the page keeps the session id of the picture it opens, to give it the keyboard again
// as showing its tab does.
export const rememberPicture = (browser) =>
  browser.execute(() =>
    window.__VANTOREL_IPC__.listen("rdp://event", (event) => {
      window.__rdpView = event.payload.sessionId;
    }),
  );

// Gives the remembered picture the keyboard and types F12 until the served display's log has it.
export async function focusPicture(browser, keys, served) {
  const view = await browser.execute(() => window.__rdpView);
  assert.ok(view, "the page opened no picture");
  const at = served.mark();
  await waitFor(
    async () => {
      await inPage(browser, (ipc, id) => ipc.invoke("rdp_focus", { sessionId: id }), view);
      await keys("press F12", "release F12");
      return served.since(at).includes("KeyRelease 0xffc9");
    },
    { what: "the picture taking keys", timeout: 30000, interval: 1000 },
  );
}

// Holds Ctrl and Alt at a person's pace (each held once the server has it), presses the key, lets
// go of all.
export async function chord(keys, served, key) {
  const at = served.mark();
  await keys("press Control_L");
  await waitFor(() => served.since(at).includes("KeyPress 0xffe3"), { what: "Ctrl on the server" });
  await keys("press Alt_L");
  await waitFor(() => served.since(at).includes("KeyPress 0xffe9"), { what: "Alt on the server" });
  await keys(`press ${key}`, `release ${key}`, "release Alt_L", "release Control_L");
}

// Ctrl+Alt+Right, then Ctrl+Alt+Left, typed into the picture: after each the page has the keyboard
// (the marker typed next reaches it, and none of its letters the server) and the compositor's
// workspace (`workspace()`) is still `home`.
export async function ownKeysGiveThePageTheKeyboard({
  browser,
  keys,
  served,
  pageKeys,
  workspace,
  home,
}) {
  const marker = "zuruck";
  for (const key of ["Right", "Left"]) {
    await focusPicture(browser, keys, served);
    const at = served.mark();
    const seen = (await pageKeys()).length;
    await chord(keys, served, key);
    await keys(`type ${marker}`);
    await waitFor(async () => (await pageKeys()).slice(seen).join("").includes(marker), {
      what: `the marker in the page after Ctrl+Alt+${key}`,
    }).catch((error) => {
      throw new Error(
        `${error.message}; the server got ${served.since(at).join(", ")}; on workspace ${workspace()}`,
      );
    });
    assert.equal(workspace(), home, `Ctrl+Alt+${key} switched the workspace`);
    const server = served.since(at).filter((event) => event.startsWith("KeyPress"));
    assert.deepEqual(markerOrArrowPresses(server, marker), [], server.join(", "));
  }
}
