import { BackendApi } from "../bridge/backendApi";
import { errorText } from "../bridge/errorText";
import { windowControls } from "../bridge/windowControls";
import { defaultPort } from "../lib/protocols";
import { folderSubtree, upsertById } from "../lib/tree";
import { useSessionStore } from "../stores/sessionStore";
import { notify } from "../stores/toastStore";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import type { Connection, NodeRef, Protocol } from "../types/records";
import { useVaultStore } from "../stores/vaultStore";
import { needsLoginPrompt } from "./loginPrompt";
import { newItemPlace } from "./newItemPlace";
import { openWebExternally, opensExternally } from "./webExternal";

const tree = () => useTreeStore.getState();
const ui = () => useUiStore.getState();
const sessions = () => useSessionStore.getState();

const findConnection = (id: string) => tree().connections.find((c) => c.id === id);

// Left out means the selection; an explicit null means no node.
function placeFor(ref: NodeRef | null | undefined) {
  return newItemPlace(tree(), ref === undefined ? ui().selected : ref);
}

function nodeName(ref: NodeRef): string {
  const { tenants, folders, connections } = tree();
  const list = ref.kind === "tenant" ? tenants : ref.kind === "folder" ? folders : connections;
  return list.find((node) => node.id === ref.id)?.name ?? "";
}

const removeMessage = {
  tenant: (name: string) =>
    `Das Projekt „${name}“ wird mit allen Ordnern, Verbindungen und Credentials gelöscht.`,
  folder: (name: string) =>
    `Der Ordner „${name}“ wird mit allen Unterordnern und Verbindungen gelöscht.`,
  connection: (name: string) => `Die Verbindung „${name}“ wird gelöscht.`,
};

// The connections a deletion takes with it; their sessions are closed first.
function removedConnections(ref: NodeRef): string[] {
  const { folders, connections } = tree();
  switch (ref.kind) {
    case "connection":
      return [ref.id];
    case "tenant":
      return connections.filter((c) => c.tenantId === ref.id).map((c) => c.id);
    case "folder": {
      const subtree = folderSubtree(folders, ref.id);
      return connections
        .filter((c) => c.folderId !== null && subtree.has(c.folderId))
        .map((c) => c.id);
    }
  }
}

function deleteNode(ref: NodeRef): Promise<void> {
  const store = tree();
  if (ref.kind === "tenant") return store.deleteTenant(ref.id);
  if (ref.kind === "folder") return store.deleteFolder(ref.id);
  return store.deleteConnection(ref.id);
}

const isOwnedCredential = (id: unknown): id is string =>
  typeof id === "string" && tree().credentials.some((c) => c.id === id && c.ownerConnectionId);

// A copy must never share a connection-owned credential with its original: it is saved first
// without them, then receives its own copies and is saved again.
async function duplicate(connectionId: string): Promise<void> {
  const original = findConnection(connectionId);
  if (!original) return;
  const ownCredential = isOwnedCredential(original.credentialId) ? original.credentialId : null;
  const basicAuth = original.settings.basicAuthCredentialId;
  const ownBasicAuth = isOwnedCredential(basicAuth) ? basicAuth : null;
  const { basicAuthCredentialId: _dropped, ...settings } = original.settings;
  const draft: Connection = {
    ...original,
    id: "",
    name: `${original.name} (Kopie)`,
    favorite: false,
    credentialId: ownCredential ? null : original.credentialId,
    settings: ownBasicAuth ? settings : original.settings,
  };
  let copy: Connection;
  try {
    copy = await tree().saveConnection(draft);
  } catch {
    return;
  }
  ui().select({ kind: "connection", id: copy.id });
  if (!ownCredential && !ownBasicAuth) return;
  try {
    const copies = new Map<string, string>();
    for (const id of new Set([ownCredential, ownBasicAuth])) {
      if (!id) continue;
      const credential = await BackendApi.credentialCopyPrivate(id, copy.id);
      useTreeStore.setState((s) => ({ credentials: upsertById(s.credentials, credential) }));
      copies.set(id, credential.id);
    }
    await tree().saveConnection({
      ...copy,
      credentialId: ownCredential ? (copies.get(ownCredential) ?? null) : copy.credentialId,
      settings: ownBasicAuth
        ? { ...copy.settings, basicAuthCredentialId: copies.get(ownBasicAuth) }
        : copy.settings,
    });
  } catch (error) {
    notify.error(errorText(error));
  }
}

function connect(connectionId: string): void {
  const connection = findConnection(connectionId);
  if (!connection) return;
  ui().select({ kind: "connection", id: connection.id });
  const session = sessions().sessions[connection.id];
  if (session?.state === "connected") {
    sessions().touch(connection.id);
    return;
  }
  if (opensExternally(connection)) {
    void openWebExternally(connection);
    return;
  }
  if (needsLoginPrompt(connection, { ...tree(), logins: sessions().logins })) {
    ui().openDialog({ type: "login", connectionId: connection.id });
    return;
  }
  sessions().open(connection);
}

function activate(ref: NodeRef): void {
  ui().select(ref);
  if (ref.kind === "connection" && sessions().sessions[ref.id]) sessions().touch(ref.id);
}

// Tabs whose connection still exists, in tab order.
function openTabs(): string[] {
  const { order, sessions: records } = sessions();
  const live = new Set(tree().connections.map((c) => c.id));
  return order.filter((id) => records[id] && live.has(id));
}

function switchSession(step: 1 | -1): void {
  const tabs = openTabs();
  if (tabs.length === 0) return;
  const selected = ui().selected;
  const index = selected?.kind === "connection" ? tabs.indexOf(selected.id) : -1;
  const next =
    index < 0 ? (step > 0 ? 0 : tabs.length - 1) : (index + step + tabs.length) % tabs.length;
  activate({ kind: "connection", id: tabs[next] });
}

function closeTab(connectionId: string): void {
  const selected = ui().selected;
  const wasSelected = selected?.kind === "connection" && selected.id === connectionId;
  const index = openTabs().indexOf(connectionId);
  AppCommands.disconnect(connectionId);
  const rest = openTabs();
  if (!wasSelected || rest.length === 0) return;
  activate({ kind: "connection", id: rest[Math.min(index, rest.length - 1)] });
}

function removeCredential(credentialId: string): void {
  const credential = tree().credentials.find((c) => c.id === credentialId);
  if (!credential) return;
  const users = tree().connections.filter((c) => c.credentialId === credentialId).length;
  const usage =
    users > 0
      ? ` ${users} ${users === 1 ? "Verbindung" : "Verbindungen"} nutzen sie und fragen dann beim Verbinden nach.`
      : "";
  ui().openDialog({
    type: "confirm",
    title: "Credentials löschen?",
    message: `„${credential.name}“ wird gelöscht.${usage}`,
    confirmLabel: "Löschen",
    danger: true,
    onConfirm: async () => {
      await tree().deleteCredential(credentialId);
      notify.success(`„${credential.name}“ gelöscht`);
    },
  });
}

function remove(ref: NodeRef | null = ui().selected): void {
  if (!ref) return;
  const name = nodeName(ref);
  ui().openDialog({
    type: "confirm",
    title: "Wirklich löschen?",
    message: removeMessage[ref.kind](name),
    confirmLabel: "Löschen",
    danger: true,
    onConfirm: async () => {
      for (const id of removedConnections(ref)) sessions().close(id);
      await deleteNode(ref);
      const selected = ui().selected;
      if (selected?.kind === ref.kind && selected.id === ref.id) ui().select(null);
      notify.success(`„${name}“ gelöscht`);
    },
  });
}

function edit(ref: NodeRef | null = ui().selected): void {
  if (!ref) return;
  if (ref.kind === "tenant") return ui().openDialog({ type: "tenant", id: ref.id });
  if (ref.kind === "connection") return ui().openDialog({ type: "connection", id: ref.id });
  const folder = tree().folders.find((f) => f.id === ref.id);
  if (folder)
    ui().openDialog({
      type: "folder",
      id: folder.id,
      tenantId: folder.tenantId,
      parentId: folder.parentId,
    });
}

// Every user action of the front end; views call these and never change the stores themselves.
export const AppCommands = {
  newTenant: () => ui().openDialog({ type: "tenant", id: null }),
  newFolder: (ref?: NodeRef | null) => {
    const place = placeFor(ref);
    if (!place) return AppCommands.newTenant();
    ui().openDialog({
      type: "folder",
      id: null,
      tenantId: place.tenantId,
      parentId: place.folderId,
    });
  },
  newConnection: (ref?: NodeRef | null, protocol?: Protocol) => {
    const place = placeFor(ref);
    if (!place) {
      notify.info("Bitte zuerst ein Projekt anlegen.");
      return AppCommands.newTenant();
    }
    if (!protocol) return ui().openDialog({ type: "newConnection", ref: ref ?? null });
    ui().openDialog({
      type: "connection",
      id: null,
      draft: { ...place, protocol, port: defaultPort[protocol] },
    });
  },
  newCredential: (ref: NodeRef | null) => {
    const place = ref ? placeFor(ref) : null;
    ui().openDialog({ type: "credential", id: null, tenantId: place?.tenantId ?? null });
  },
  editCredential: (id: string) => ui().openDialog({ type: "credential", id, tenantId: null }),
  removeCredential,
  edit,
  remove,
  duplicate,
  toggleFavorite: async (connectionId: string) => {
    const connection = findConnection(connectionId);
    if (!connection) return;
    await tree()
      .saveConnection({ ...connection, favorite: !connection.favorite })
      .catch(() => {});
  },
  activate,
  connect,
  promptLogin: (connectionId: string, message?: string) =>
    ui().openDialog({ type: "login", connectionId, message }),
  reconnect: (connectionId: string) => {
    const connection = findConnection(connectionId);
    if (connection) sessions().reconnect(connection);
  },
  disconnect: (connectionId: string) => sessions().close(connectionId),
  disconnectAll: () => {
    for (const id of Object.keys(sessions().sessions)) sessions().close(id);
  },
  switchSession,
  closeTab,
  lockVault: async (manual = true) => {
    AppCommands.disconnectAll();
    const vault = useVaultStore.getState();
    vault.setManuallyLocked(manual);
    try {
      await BackendApi.vaultLock();
      await vault.refresh();
    } catch {
      // The vault screen shows whatever state the next status reports.
    }
  },
  toggleSidebar: () => {
    const visible = !ui().sidebarVisible;
    ui().setSidebarVisible(visible);
    if (visible) ui().focusNavigator();
  },
  toggleFullscreen: async () => {
    const fullscreen = !ui().fullscreen;
    ui().setFullscreen(fullscreen);
    await windowControls.setFullscreen(fullscreen);
  },
  openImport: () => ui().openDialog({ type: "import" }),
  quit: () => windowControls.close(),
};
