// Web sessions in the real program against device pages on loopback (support/web_fixture.py): basic
// authentication answered for the connection's own origin only, the log-in form filled and never
// submitted, certificate exceptions for the connection's host only, profiles apart, and device pages
// without any part of the app's bridge.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { inPage, startProgram, waitFor, waitForMainWindow, sleep } from "./support/program.mjs";
import { invoke, row, showWorkArea } from "./support/inventory.mjs";
import { shown } from "./support/ui.mjs";
import { startWebFixture } from "./support/webd.mjs";

const USER = "admin";
// Quotes and a backslash reach the page as they are.
const PASSWORD = 'p"w\\d';

// The web processes the program started, each with whether the channel extension is loaded.
function webProcessesOf(pid) {
  const children = readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8").trim().split(/\s+/);
  const processes = [];
  for (const child of children.filter(Boolean)) {
    try {
      if (!readFileSync(`/proc/${child}/comm`, "utf8").startsWith("WebKitWebProces")) continue;
      const maps = readFileSync(`/proc/${child}/maps`, "utf8");
      processes.push({ pid: child, extension: maps.includes("libvantorel-web-extension.so") });
    } catch {
      // gone meanwhile
    }
  }
  return processes;
}

let program;
let fixture;
let ports;
let tenant;
const credentials = {};

async function log() {
  const response = await fetch(`http://127.0.0.1:${ports.main}/log`);
  return response.json();
}
const reports = async (filter) =>
  (await log()).filter(
    (r) => r.report && Object.entries(filter).every(([k, v]) => r.report[k] === v && true),
  );
const requests = async (port, pathName) =>
  (await log()).filter((r) => r.port === port && r.method === "GET" && r.path === pathName);

async function connection(name, host, credentialId, settings = {}) {
  const saved = await invoke(program.browser, "connection_save", {
    connection: {
      id: "",
      tenantId: tenant,
      folderId: null,
      name,
      protocol: "web",
      host,
      port: null,
      credentialId,
      settings,
      notes: "",
      favorite: false,
      sort: 0,
    },
  });
  return saved.id;
}

let sessions = 0;
async function open(connectionId) {
  const sessionId = `s-${++sessions}`;
  const address = await invoke(program.browser, "web_open", {
    sessionId,
    connectionId,
    bounds: { x: 0, y: 80, width: 600, height: 400 },
  });
  await invoke(program.browser, "web_set_visible", { sessionId, visible: true });
  return { sessionId, address };
}
const navigate = (session, target) =>
  invoke(program.browser, "web_navigate", { sessionId: session.sessionId, target });
const close = (session) => invoke(program.browser, "web_close", { sessionId: session.sessionId });
const loaded = (port, page) =>
  waitFor(async () => (await reports({ kind: "loaded", page })).some((r) => r.port === port), {
    what: `${page} loaded on ${port}`,
    timeout: 20000,
  });

before(async () => {
  ({ child: fixture, ports } = await startWebFixture(USER, PASSWORD));
  program = await startProgram();
  const { browser } = program;
  await waitForMainWindow(browser);
  await invoke(browser, "vault_setup", { password: "master-pass-1", remember: false });
  tenant = (
    await invoke(browser, "tenant_save", {
      tenant: { id: "", name: "T", notes: "", sort: 0, color: null },
    })
  ).id;
  const credential = async (name, kind, secret) =>
    (
      await invoke(browser, "credential_save", {
        credential: { id: "", tenantId: tenant, name, username: USER, kind },
        secret,
        passphrase: null,
      })
    ).id;
  credentials.good = await credential("good", "password", PASSWORD);
  credentials.wrong = await credential("wrong", "password", "falsch");
  credentials.key = await credential("key", "key", "-----BEGIN OPENSSH PRIVATE KEY-----\nx\n");
});
after(async () => {
  await program?.stop();
  fixture?.kill();
});

test("basic authentication is answered for the session's origin only; the page has none of the bridge", async () => {
  const base = `http://127.0.0.1:${ports.main}`;
  const id = await connection("basic", `127.0.0.1:${ports.main}/basic`, credentials.good);
  const session = await open(id);
  assert.equal(session.address, `${base}/basic`);
  await loaded("main", "/basic");
  // No dialog: the server's challenge was answered with the stored login at once.
  const good = `Basic ${Buffer.from(`${USER}:${PASSWORD}`).toString("base64")}`;
  assert.ok((await requests("main", "/basic")).some((r) => r.authorization === good));
  const [page] = await reports({ kind: "loaded", page: "/basic" });
  assert.equal(page.report.ipc, "undefined");
  assert.equal(page.report.handler, "undefined");
  assert.equal(page.report.channels, "undefined");
  // The device page has a web process of its own, without the channel extension of the main view.
  const processes = webProcessesOf(program.programPid());
  assert.ok(processes.length >= 2, JSON.stringify(processes));
  assert.equal(processes.filter((p) => p.extension).length, 1, JSON.stringify(processes));

  // A frame of another origin asks too; it gets WebKit's own dialog, never the stored login.
  await navigate(session, `${base}/frame`);
  await waitFor(async () => (await requests("foreign", "/basic")).length > 0, {
    what: "the foreign frame",
  });
  assert.ok((await requests("foreign", "/basic")).every((r) => r.authorization === null));
  await close(session);

  // The profile's network session keeps an accepted login for its origin, so the checks below go
  // to the other port, which never accepted one.
  const foreign = `http://127.0.0.1:${ports.foreign}`;
  for (const [name, credential, settings] of [
    ["off", credentials.good, { basicAuth: "off" }],
    ["key", credentials.key, {}],
    ["other-key", credentials.good, { basicAuth: "other", basicAuthCredentialId: credentials.key }],
  ]) {
    const before = (await requests("foreign", "/basic")).length;
    const other = await open(await connection(name, `${foreign}/basic`, credential, settings));
    await waitFor(async () => (await requests("foreign", "/basic")).length > before, {
      what: name,
    });
    assert.deepEqual(
      (await requests("foreign", "/basic")).slice(before).map((r) => r.authorization),
      [null],
      name,
    );
    await close(other);
  }
});

test("a refused login gets the dialog on the second request and is answered again 12 s later", async () => {
  const base = `http://127.0.0.1:${ports.foreign}`;
  const wrong = `Basic ${Buffer.from(`${USER}:falsch`).toString("base64")}`;
  const before = (await requests("foreign", "/basic")).length;
  const session = await open(await connection("wrong", `${base}/basic`, credentials.wrong));
  const answered = async () =>
    (await requests("foreign", "/basic")).slice(before).filter((r) => r.authorization === wrong)
      .length;
  await waitFor(async () => (await answered()) === 1, { what: "the first automatic answer" });
  // The gate holds for 10 seconds from the answer; the request after it is answered again.
  await sleep(12000);
  await navigate(session, `${base}/basic`);
  await waitFor(async () => (await answered()) === 2, { what: "the second automatic answer" });
  // Each refusal within the 10 seconds got the dialog: a page loaded later finds no third answer.
  await navigate(session, `${base}/plain`);
  await waitFor(async () => (await requests("foreign", "/plain")).length > 0, {
    what: "the next page",
  });
  assert.equal(await answered(), 2);
  await close(session);
});

test("the log-in form is filled and not submitted; other forms stay empty", async () => {
  const base = `http://127.0.0.1:${ports.main}`;
  const session = await open(
    await connection("form", `${base}/login`, credentials.good, { basicAuth: "off" }),
  );
  const filled = async (page) =>
    (await reports({ kind: "input", page }))
      .filter((r) => r.port === "main")
      .map((r) => [r.report.field, r.report.value]);
  await waitFor(async () => (await filled("/login")).length === 2, { what: "the filled form" });
  assert.deepEqual(await filled("/login"), [
    ["user", USER],
    ["pass", PASSWORD],
  ]);

  await navigate(session, `${base}/late3`);
  await waitFor(async () => (await filled("/late3")).length === 2, { what: "the late form" });

  for (const page of ["/twopw", "/newpw", "/hostname"]) {
    await navigate(session, `${base}${page}`);
    await loaded("main", page);
  }
  // A redirect to another origin is followed but never filled; "web://nav" still reports it.
  await inPage(program.browser, (ipc) =>
    ipc.listen("web://nav", (event) => (window.__webNavs ??= []).push(event.payload)),
  );
  await navigate(session, `${base}/redirect`);
  await loaded("foreign", "/login");
  const foreignLogin = `http://127.0.0.1:${ports.foreign}/login`;
  await waitFor(
    async () =>
      (await program.browser.execute(() => window.__webNavs ?? [])).some(
        (nav) => nav.sessionId === session.sessionId && nav.url === foreignLogin && !nav.loading,
      ),
    { what: "the finished load of the redirect's target" },
  );
  // The fill runs when the load has finished; one more page after each makes sure it had its chance.
  await navigate(session, `${base}/plain`);
  await loaded("main", "/plain");
  for (const page of ["/twopw", "/newpw", "/hostname"])
    assert.deepEqual(await filled(page), [], page);
  assert.deepEqual(
    (await reports({ kind: "input", page: "/login" })).filter((r) => r.port === "foreign"),
    [],
  );
  assert.deepEqual(await reports({ kind: "submit" }), []);
  assert.ok(!(await log()).some((r) => r.method === "POST"), "a form was submitted");
  await close(session);
});

test("a form added after the observation ended is not filled", async () => {
  const base = `http://127.0.0.1:${ports.main}`;
  const session = await open(
    await connection("late", `${base}/late25`, credentials.good, { basicAuth: "off" }),
  );
  await waitFor(async () => (await reports({ kind: "added", page: "/late25" })).length > 0, {
    what: "the form added after 25 s",
    timeout: 40000,
  });
  await navigate(session, `${base}/plain`);
  await waitFor(async () => (await reports({ kind: "loaded", page: "/plain" })).length >= 2, {
    what: "the next page",
  });
  assert.deepEqual(await reports({ kind: "input", page: "/late25" }), []);
  await close(session);
});

test("a certificate exception holds for the connection's host only; profiles keep their cookies apart", async () => {
  const tls = `https://127.0.0.1:${ports.tls}`;
  const strict = await open(await connection("strict", `${tls}/strict`, null));
  const insecure = await open(
    await connection("insecure", `${tls}/plain`, null, { ignoreCertErrors: true }),
  );
  await waitFor(async () => (await requests("tls", "/plain")).length > 0, {
    what: "the insecure page",
    // Two new web processes start first, on a busy machine.
    timeout: 30000,
  });
  await navigate(insecure, `https://127.0.0.2:${ports.tls}/plain`);
  // The exception was made for 127.0.0.1: the other address's certificate is refused in the handshake.
  await waitFor(
    async () => (await log()).some((r) => r.port === "tls2" && r.handshake === "refused"),
    {
      what: "the refused handshake with 127.0.0.2",
      timeout: 20000,
    },
  );
  await navigate(strict, `${tls}/strict-again`);
  await navigate(insecure, `${tls}/after`);
  await waitFor(async () => (await requests("tls", "/after")).length > 0, {
    what: "the page after",
    timeout: 20000,
  });
  assert.deepEqual(await requests("tls", "/strict"), []);
  assert.deepEqual(await requests("tls", "/strict-again"), []);
  assert.ok(!(await log()).some((r) => r.port === "tls2" && r.method), "127.0.0.2 was accepted");
  await close(strict);

  // A cookie set in the "web" profile is sent there again, never from "web-insecure".
  const base = `http://127.0.0.1:${ports.main}`;
  const plain = await open(await connection("cookie", `${base}/setcookie`, null));
  await loaded("main", "/setcookie");
  await navigate(plain, `${base}/plain`);
  await waitFor(
    async () => (await requests("main", "/plain")).some((r) => r.cookie === "probe=1"),
    {
      what: "the cookie in its profile",
    },
  );
  const seen = (await requests("main", "/plain")).length;
  await navigate(insecure, `${base}/plain`);
  await waitFor(async () => (await requests("main", "/plain")).length > seen, {
    what: "the insecure profile",
  });
  assert.equal((await requests("main", "/plain")).at(-1).cookie, null);
  // The cookie is on disk in its own profile, so it outlives the program; the other profile has none.
  const cookies = (profile) => {
    const file = path.join(program.home.appData, profile, "cookies.sqlite");
    if (!existsSync(file)) return [];
    return JSON.parse(
      execFileSync("sqlite3", ["-json", "-readonly", file, "SELECT name, value FROM moz_cookies"], {
        encoding: "utf8",
      }) || "[]",
    );
  };
  await waitFor(async () => cookies("web").length > 0, { what: "the stored cookie" });
  assert.deepEqual(cookies("web"), [{ name: "probe", value: "1" }]);
  assert.deepEqual(cookies("web-insecure"), []);
  await close(plain);
  await close(insecure);
});

test("a menu over the web view hides it, closing the menu shows it again", async () => {
  const { browser } = program;
  const base = `http://127.0.0.1:${ports.main}`;
  await connection("Gerät", `${base}/plain`, null);
  const before = (await requests("main", "/plain")).length;
  await showWorkArea(browser);
  await (await row(browser, "Gerät")).doubleClick();
  await waitFor(async () => (await requests("main", "/plain")).length > before, {
    what: "the device page",
  });
  const address = await shown(browser, '//input[@aria-label="Adresse"]', "the address field");
  await waitFor(async () => (await address.getValue()) === `${base}/plain`, {
    what: "the address",
  });

  const covered = async () =>
    (await browser.$$('//*[normalize-space(text())="Ansicht während des Menüs ausgeblendet"]'))
      .length > 0;
  assert.equal(await covered(), false);
  await (
    await shown(browser, '//*[@role="menubar"]//*[normalize-space(.)="Datei"]', "Datei")
  ).click();
  await shown(browser, '//*[@role="menu"]', "the menu");
  await waitFor(covered, { what: "the covered notice" });
  await browser.keys(["Escape"]);
  await waitFor(async () => !(await covered()), { what: "the view to come back" });
});
