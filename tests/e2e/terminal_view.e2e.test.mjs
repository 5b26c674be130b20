// The terminal view in the real window against a loopback OpenSSH server: the emulator fills its
// panel and the remote side knows its size at three window sizes, without the navigator and in full
// screen, F11 reaches the frame and not the session, every paste path pastes text another program
// holds once, the renderer is the one the shell's word on GL asks for, and streamed output leaves the
// page's web process within 100 MiB of its size before.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { randomBytes, randomInt } from "node:crypto";
import { existsSync, mkdirSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { startProgram, viewableWindows, waitFor } from "./support/program.mjs";
import { mainViewWebProcess, pssMiB } from "./support/program_processes.mjs";
import { button, shown } from "./support/ui.mjs";
import { row, setUpInventory } from "./support/inventory.mjs";
import { startSshd } from "./support/sshd.mjs";

let sshd;
let program;
let connectionId;
let scripts;
const owners = [];
before(async () => {
  // Typed by path: WebKit's driver gives a space no input the emulator takes, and a doubled
  // character can merge into one key press, so the folder's name has none.
  let name = "vtsize-";
  while (name.length < 16) {
    const letter = "abcdefghijkmnpqrstuvwxyz"[randomInt(24)];
    if (letter !== name.at(-1)) name += letter;
  }
  scripts = path.join(tmpdir(), name);
  mkdirSync(scripts, { mode: 0o755 });
  // Prints the terminal's size at its start and on every size change the session is told of.
  writeFileSync(
    path.join(scripts, "sizes"),
    "#!/bin/sh\ntrap 'stty size' WINCH\nstty size\nwhile :; do sleep 60 & wait $!; done\n",
    { mode: 0o755 },
  );
  sshd = await startSshd();
  program = await startProgram();
  await setUpInventory(program.browser, "Nordlicht-2026", async (save) => {
    const tenant = await save.tenant({ name: "Nordwerk" });
    const credential = await save.credential(
      { tenantId: tenant.id, name: "Schlüssel", username: sshd.user, kind: "key" },
      sshd.clientKey,
    );
    const connection = await save.connection({
      tenantId: tenant.id,
      name: "Linux-Server",
      protocol: "ssh",
      host: "127.0.0.1",
      port: sshd.port,
      credentialId: credential.id,
    });
    connectionId = connection.id;
  });
  const { browser } = program;
  await (await row(browser, "Linux-Server")).doubleClick();
  await (await button(browser, "Vertrauen & verbinden")).click();
  await waitFor(
    async () => await browser.execute(() => !!document.activeElement?.closest(".xterm")),
    { what: "the terminal to take the focus", timeout: 20000 },
  );
  await prompt(browser);
});
after(async () => {
  for (const owner of owners) owner.kill("SIGTERM");
  await program?.stop();
  await sshd?.stop();
  if (scripts) rmSync(scripts, { recursive: true, force: true });
});

// The shell reads keys once its prompt shows; earlier ones it may drop.
const prompt = (browser) =>
  waitFor(async () => /[#$] ?$/.test((await terminalLines(browser)).at(-1) ?? ""), {
    what: "the prompt",
    timeout: 20000,
  }).catch(async (error) => {
    throw new Error(`${error.message}: ${JSON.stringify(await terminalLines(browser))}`);
  });

const menuItem = (browser, label) =>
  shown(browser, `//*[@role="menuitem"][.//span[normalize-space(.)="${label}"]]`, label);

const typeLine = (browser, line) => browser.keys([...`${line}\n`]);

const terminalLines = (browser) =>
  browser.execute((id) => {
    const buffer = window.__VANTOREL_TERMINAL__?.(id)?.term.buffer.active;
    const lines = [];
    for (let at = 0; buffer && at < buffer.length; at++)
      lines.push(buffer.getLine(at)?.translateToString(true) ?? "");
    while (lines.length && lines.at(-1) === "") lines.pop();
    return lines;
  }, connectionId);

// The emulator's size, how its rows sit in the panel, and the page's scroll position.
const layout = (browser) =>
  browser.execute((id) => {
    const { term } = window.__VANTOREL_TERMINAL__(id);
    const panel = document.querySelector(`[data-session-host="${id}"]`).getBoundingClientRect();
    const screen = term.element.querySelector(".xterm-screen").getBoundingClientRect();
    return {
      cols: term.cols,
      rows: term.rows,
      cell: screen.height / term.rows,
      panelBottom: panel.bottom,
      screenBottom: screen.bottom,
      scrollY: document.scrollingElement.scrollTop,
      width: window.innerWidth,
      height: window.innerHeight,
    };
  }, connectionId);

const mainWindow = () =>
  viewableWindows(program.display).reduce((a, b) =>
    a.width * a.height >= b.width * b.height ? a : b,
  );

// The last size the script printed equals the emulator's, and the rows reach the panel's bottom
// less the view's 4 px spacing and less than one row.
async function sizeAgrees(browser, what) {
  let last;
  await waitFor(
    async () => {
      const now = await layout(browser);
      const lines = await terminalLines(browser);
      const printed = lines.filter((l) => /^\d+ \d+$/.test(l)).at(-1);
      last = { ...now, printed, lines: lines.slice(-3) };
      return printed === `${now.rows} ${now.cols}`;
    },
    { what: `the session to know the size ${what}`, timeout: 20000 },
  ).catch((error) => {
    throw new Error(`${error.message}: ${JSON.stringify(last)}`);
  });
  const gap = last.panelBottom - 4 - last.screenBottom;
  assert.ok(gap >= -0.5 && gap < last.cell, `rows fill the panel ${what}: ${JSON.stringify(last)}`);
  assert.equal(last.scrollY, 0);
  return last;
}

test("the rows and columns fill the panel and reach the session at three window sizes, without the navigator and in full screen; F11 is not sent", async () => {
  const { browser } = program;
  await typeLine(browser, `${scripts}/sizes`);
  const seen = [];
  for (const [width, height] of [
    [1360, 860],
    [1100, 720],
    [1560, 960],
  ]) {
    execFileSync(
      "xdotool",
      ["windowsize", "--sync", mainWindow().id, String(width), String(height)],
      {
        env: program.env,
      },
    );
    await waitFor(async () => (await layout(browser)).width === width, {
      what: `the page at ${width} x ${height}`,
    });
    seen.push(await sizeAgrees(browser, `at ${width} x ${height}`));
  }
  assert.ok(seen[0].rows > 24 && seen[1].rows < seen[0].rows && seen[2].rows > seen[0].rows);
  assert.ok(seen[1].cols < seen[0].cols && seen[2].cols > seen[0].cols);

  // The navigator leaves and comes back: the terminal takes its width and gives it back.
  for (const visible of [false, true]) {
    await (await button(browser, "Ansicht")).click();
    await (await menuItem(browser, "Navigator ein-/ausblenden")).click();
    await waitFor(
      async () => (await browser.$$('//*[@role="tree"]')).length === (visible ? 1 : 0),
      {
        what: "the navigator to change",
      },
    );
    const now = await sizeAgrees(browser, `with the navigator ${visible ? "shown" : "hidden"}`);
    assert.ok(visible ? now.cols === seen[2].cols : now.cols > seen[2].cols, JSON.stringify(now));
  }

  // The tty echoes what reaches the session: F11's sequence would come before the marker.
  await browser.execute((id) => window.__VANTOREL_TERMINAL__(id).term.focus(), connectionId);
  await waitFor(
    async () => await browser.execute(() => !!document.activeElement?.closest(".xterm")),
    { what: "the terminal to have the focus again" },
  );
  await browser.keys(["F11"]);
  const full = await sizeAgrees(browser, "in full screen");
  assert.ok(full.rows > seen[2].rows, `full screen has more rows: ${JSON.stringify(full)}`);
  await browser.keys(["F11"]);
  await sizeAgrees(browser, "after full screen");
  await browser.keys(["z"]);
  await waitFor(async () => (await terminalLines(browser)).at(-1)?.endsWith("z"), {
    what: "the marker's echo",
  });
  const echoed = (await terminalLines(browser)).join("\n");
  assert.ok(!echoed.includes("[23~"), `F11 reached the session:\n${echoed}`);
});

// A program other than the page owns the clipboard (or the primary selection): xclip offers its
// text as UTF8_STRING alone, which the web view's own reading does not take.
function ownClipboard(selection, text) {
  const owner = spawn("xclip", ["-quiet", "-selection", selection], {
    env: program.env,
    stdio: ["pipe", "ignore", "ignore"],
  });
  owners.push(owner);
  owner.stdin.end(text);
  const held = () => {
    try {
      return execFileSync("xclip", ["-o", "-selection", selection], {
        env: program.env,
        encoding: "utf8",
        stdio: ["ignore", "pipe", "ignore"],
      });
    } catch {
      return null; // no owner yet
    }
  };
  return waitFor(() => held() === text, { what: `xclip to own the ${selection}` });
}

const terminalCentre = async (browser) =>
  browser.$(`[data-session-host="${connectionId}"] .xterm-screen`);

const pastePaths = [
  [
    "the context menu's Einfügen",
    "clipboard",
    async (browser) => {
      await browser
        .action("pointer", { parameters: { pointerType: "mouse" } })
        .move({ origin: await terminalCentre(browser) })
        .down({ button: 2 })
        .up({ button: 2 })
        .perform();
      await (await menuItem(browser, "Einfügen")).click();
    },
  ],
  // A modifier named again is let go.
  [
    "Ctrl+Shift+V",
    "clipboard",
    async (browser) => {
      await browser.keys(["Control", "Shift", "v"]);
      await browser.keys(["Shift", "Control"]);
    },
  ],
  [
    "Shift+Insert",
    "clipboard",
    async (browser) => {
      await browser.keys(["Shift", "Insert"]);
      await browser.keys(["Shift"]);
    },
  ],
  [
    // A real button of the display: WebKit's driver reports the middle button's release as the
    // primary one's.
    "the middle button",
    "primary",
    async (browser) => {
      const centre = await browser.execute((id) => {
        const box = document
          .querySelector(`[data-session-host="${id}"] .xterm-screen`)
          .getBoundingClientRect();
        return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];
      }, connectionId);
      execFileSync(
        "xdotool",
        ["mousemove", "--window", mainWindow().id, ...centre.map(String), "click", "2"],
        { env: program.env },
      );
    },
  ],
];

test("every paste path pastes text another program holds, once", async () => {
  const { browser } = program;
  // At the shell's prompt, whatever ran before.
  await browser.keys(["Control", "c"]);
  await browser.keys(["Control"]);
  await prompt(browser);
  await typeLine(browser, "cat");
  // cat runs once a typed line comes back from it.
  await typeLine(browser, "bereit");
  await waitFor(async () => (await terminalLines(browser)).slice(-2).join() === "bereit,bereit", {
    what: "cat",
  }).catch(async (error) => {
    throw new Error(`${error.message}: ${JSON.stringify(await terminalLines(browser))}`);
  });
  for (const [index, [name, selection, paste]] of pastePaths.entries()) {
    const text = `vom Passwortmanager ${index + 1}`;
    await ownClipboard(selection, text);
    const before = (await terminalLines(browser)).length;
    await paste(browser);
    // The text comes back from the shell's clipboard reading; Enter is typed after its echo.
    await waitFor(async () => (await terminalLines(browser)).at(-1)?.endsWith(text), {
      what: `the echo of ${name}`,
    });
    // cat echoes the line and then writes it: twice the text, on two lines, when it came once.
    await browser.keys(["Enter"]);
    let lines;
    await waitFor(
      async () => {
        const now = await terminalLines(browser);
        lines = now.slice(-2);
        return now.length >= before + 2 && lines[1] === lines[0];
      },
      { what: `the paste of ${name}` },
    ).catch((error) => {
      throw new Error(`${error.message}: ${JSON.stringify(lines)}`);
    });
    assert.deepEqual(lines, [text, text], name);
  }
  await browser.keys(["Control", "d"]);
  await browser.keys(["Control"]);
});

test("the view draws with the renderer the shell's word on GL asks for", async () => {
  const { browser } = program;
  const renderNode =
    existsSync("/dev/dri") && readdirSync("/dev/dri").some((n) => n.startsWith("renderD"));
  const seen = await browser.execute(
    (id) => ({
      gl: window.__VANTOREL_IPC__.gl,
      webgl: window.__VANTOREL_TERMINAL__(id).webgl !== null,
    }),
    connectionId,
  );
  // Without a render node the shell says software; with one, the view follows whatever it says.
  if (!renderNode) assert.equal(seen.gl, "software");
  assert.deepEqual(seen, { gl: seen.gl, webgl: seen.gl === "hardware" });
  assert.ok(seen.gl === "hardware" || seen.gl === "software");
});

test("streamed output leaves the page's web process at most 100 MiB above its size before", async () => {
  const { browser } = program;
  // Random base64 lines, 3 MiB of them, shown 43 times: before, the page's heap grew by more than
  // 100 MiB between the collections that 64 MiB of such output brought.
  let block = "";
  while (block.length < 3 << 20) block += randomBytes(57).toString("base64") + "\n";
  const text = path.join(scripts, "text");
  writeFileSync(text, block);
  const stream = path.join(scripts, "stream");
  const script = `#!/bin/sh\nfor i in $(seq 43); do cat ${text}; done\necho fertig-$((6*7))\n`;
  writeFileSync(stream, script, { mode: 0o755 });
  const web = mainViewWebProcess(program.programPid(), program.display);
  assert.ok(web, "the main view's web process");
  await prompt(browser);
  const before = pssMiB(web);
  let most = before;
  // Return once the shell has echoed the command: a Return typed with it could go missing.
  await browser.keys([...stream]);
  await waitFor(async () => (await terminalLines(browser)).at(-1)?.endsWith(stream), {
    what: "the command's echo",
  });
  await browser.keys(["Enter"]);
  const ended = () =>
    browser.execute((id) => {
      const buffer = window.__VANTOREL_TERMINAL__(id).term.buffer.active;
      const cursor = buffer.baseY + buffer.cursorY;
      return [cursor - 1, cursor].some(
        (y) => buffer.getLine(y)?.translateToString(true) === "fertig-42",
      );
    }, connectionId);
  await waitFor(
    async () => {
      most = Math.max(most, pssMiB(web));
      return ended();
    },
    { what: "the end of the output", timeout: 600000, interval: 50 },
  );
  assert.ok(
    most - before <= 100,
    `the web process held ${most.toFixed(0)} MiB at most, ${before.toFixed(0)} MiB before`,
  );
});
