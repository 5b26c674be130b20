// A device page opened in a web session through the bridge, as the session view opens it.
import { inPage } from "./program.mjs";
import { invoke } from "./inventory.mjs";

// A new vault with one web connection to `host`, without a log-in; its id.
export async function saveWebConnection(browser, password, host) {
  await invoke(browser, "vault_setup", { password, remember: false });
  const tenant = await invoke(browser, "tenant_save", {
    tenant: { id: "", name: "T", notes: "", sort: 0, color: null },
  });
  const connection = await invoke(browser, "connection_save", {
    connection: {
      id: "",
      tenantId: tenant.id,
      folderId: null,
      name: "Gerät",
      protocol: "web",
      host,
      port: null,
      credentialId: null,
      settings: {},
      notes: "",
      favorite: false,
      sort: 0,
    },
  });
  return connection.id;
}

// Opens the connection in a shown web session at `bounds` (CSS pixels of the main view) and waits for
// its first finished page load.
export async function openWebSession(browser, sessionId, connectionId, bounds) {
  const opened = await inPage(
    browser,
    (ipc, sessionId, connectionId, bounds) =>
      new Promise((resolve, reject) => {
        ipc.listen("web://nav", (event) => {
          if (event.payload.sessionId === sessionId && !event.payload.loading) resolve();
        });
        ipc
          .invoke("web_open", { sessionId, connectionId, bounds })
          .then(() => ipc.invoke("web_set_visible", { sessionId, visible: true }))
          .catch(reject);
      }),
    sessionId,
    connectionId,
    bounds,
  );
  if (!opened.fulfilled) throw new Error(opened.reason);
}
