// A vault and an inventory made through the bridge, then shown by reloading the page, so a test
// starts from known records without clicking through the editors.
import { inPage, waitFor, waitForMainWindow } from "./program.mjs";
import { shown } from "./ui.mjs";

export async function invoke(browser, cmd, args) {
  const reply = await inPage(browser, (ipc, cmd, args) => ipc.invoke(cmd, args), cmd, args);
  if (!reply.fulfilled) throw new Error(`${cmd}: ${reply.reason}`);
  return reply.value;
}

// `build` receives a save function per record kind and returns whatever the test needs later.
export async function setUpInventory(browser, password, build) {
  await waitForMainWindow(browser);
  await invoke(browser, "vault_setup", { password, remember: false });
  const save = {
    tenant: (fields) =>
      invoke(browser, "tenant_save", {
        tenant: { id: "", notes: "", sort: 0, color: null, ...fields },
      }),
    folder: (fields) =>
      invoke(browser, "folder_save", {
        folder: { id: "", parentId: null, notes: "", sort: 0, ...fields },
      }),
    credential: (fields, secret, passphrase = null) =>
      invoke(browser, "credential_save", {
        credential: { id: "", ...fields },
        secret,
        passphrase,
      }),
    connection: (fields) =>
      invoke(browser, "connection_save", {
        connection: {
          id: "",
          folderId: null,
          host: "",
          port: null,
          settings: {},
          notes: "",
          favorite: false,
          sort: 0,
          ...fields,
        },
      }),
  };
  const made = await build(save);
  await showWorkArea(browser);
  return made;
}

// A page reload starts the front end afresh against the unlocked back end.
// A Remote Desktop connection on loopback with a stored log-on of its own: the test servers ask for
// none, and a stored one spares the login prompt.
export async function saveRdpConnection(
  save,
  { tenantId, name, account, port, width, height, settings = {} },
) {
  const credential = await save.credential(
    { tenantId, name: account, username: "bediener", kind: "password" },
    "beliebig-1",
  );
  return save.connection({
    tenantId,
    name,
    protocol: "rdp",
    host: "127.0.0.1",
    port,
    credentialId: credential.id,
    settings: { resolution: `${width}x${height}`, smartSizing: false, nla: false, ...settings },
  });
}

export async function showWorkArea(browser) {
  await browser.execute(() => location.reload());
  await waitForMainWindow(browser);
  await shown(browser, '//*[@role="tree"]', "the navigator");
  await waitFor(
    async () => (await browser.$$('//*[@role="tree"]//*[@role="treeitem"]')).length > 0,
    {
      what: "the navigator rows",
    },
  );
}

export const rowXpath = (name) =>
  `//*[@role="tree"]//*[@role="treeitem"][.//span[normalize-space(.)="${name}"]]`;

export async function row(browser, name, section = "tree") {
  return shown(
    browser,
    `${rowXpath(name)}[starts-with(@data-row-key, "${section}:")]`,
    `the row ${name}`,
  );
}

// Presses on one element and releases over another, moving in steps as a hand would.
export async function dragOnto(browser, source, target) {
  await browser
    .action("pointer", { parameters: { pointerType: "mouse" } })
    .move({ origin: source })
    .down({ button: 0 })
    .move({ origin: source, x: 12, y: 6, duration: 50 })
    .move({ origin: target, duration: 150 })
    .move({ origin: target, x: 2, y: 1, duration: 50 })
    .up({ button: 0 })
    .perform();
}

// Project `p` of a large inventory: ten folders of ten SSH connections, saved in one call so
// that each call stays well inside the driver's script timeout. `fields(n, f, c)` gives the host
// and notes of connection n, the c-th of folder f; it runs here, not in the page.
export async function addScaleProject(browser, p, fields) {
  const connections = Array.from({ length: 10 }, (_, f) =>
    Array.from({ length: 10 }, (_, c) => {
      const n = (p * 10 + f) * 10 + c;
      return { name: `Server ${n}`, notes: "", ...fields(n, f, c) };
    }),
  );
  const reply = await inPage(
    browser,
    async (ipc, p, connections) => {
      const tenant = await ipc.invoke("tenant_save", {
        tenant: { id: "", name: `Projekt ${p}`, notes: "", sort: 0, color: null },
      });
      const folders = await Promise.all(
        connections.map((_, f) =>
          ipc.invoke("folder_save", {
            folder: {
              id: "",
              tenantId: tenant.id,
              parentId: null,
              name: `Ordner ${f}`,
              notes: "",
              sort: 0,
            },
          }),
        ),
      );
      await Promise.all(
        folders.flatMap((folder, f) =>
          connections[f].map((connection) =>
            ipc.invoke("connection_save", {
              connection: {
                id: "",
                tenantId: tenant.id,
                folderId: folder.id,
                protocol: "ssh",
                port: 22,
                settings: {},
                favorite: false,
                sort: 0,
                ...connection,
              },
            }),
          ),
        ),
      );
    },
    p,
    connections,
  );
  if (!reply.fulfilled) throw new Error(reply.reason);
}
