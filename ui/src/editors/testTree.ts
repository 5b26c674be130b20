import { useSessionStore } from "../stores/sessionStore";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import type { Connection, Credential, Folder, Tenant, Tree } from "../types/records";

// A small inventory for the dialog tests: two projects, nested folders, a credential at each
// level, and a connection with a login of its own.
const tenant = (id: string, name: string, credentialId: string | null): Tenant => ({
  id,
  name,
  color: "#7c93ff",
  notes: "",
  credentialId,
  sort: 0,
});

const folder = (
  id: string,
  tenantId: string,
  parentId: string | null,
  name: string,
  credentialId: string | null = null,
): Folder => ({ id, tenantId, parentId, name, notes: "", credentialId, sort: 0 });

const credential = (id: string, patch: Partial<Credential>): Credential => ({
  id,
  tenantId: "t-nord",
  name: id,
  username: "",
  kind: "password",
  hasSecret: true,
  hasPassphrase: false,
  notes: "",
  ownerConnectionId: null,
  ...patch,
});

const connection = (id: string, patch: Partial<Connection>): Connection => ({
  id,
  tenantId: "t-nord",
  folderId: null,
  name: id,
  protocol: "ssh",
  host: "10.1.0.1",
  port: 22,
  credentialId: null,
  settings: {},
  notes: "",
  favorite: false,
  sort: 0,
  ...patch,
});

export function testTree(): Tree {
  return {
    tenants: [tenant("t-nord", "Nordwerk", "c-admin"), tenant("t-linden", "Lindenhof", null)],
    folders: [
      folder("f-server", "t-nord", null, "Server"),
      folder("f-linux", "t-nord", "f-server", "Linux", "c-root"),
      folder("f-netz", "t-nord", null, "Netzwerk"),
      folder("f-filiale", "t-linden", null, "Filiale"),
    ],
    credentials: [
      credential("c-admin", { name: "Domänen-Admin", username: "admin" }),
      credential("c-root", {
        name: "root Linux",
        username: "root",
        kind: "key",
        hasPassphrase: true,
      }),
      credential("c-monitor", { name: "Monitoring", tenantId: null, hasSecret: false }),
      credential("c-linden", { name: "Bäcker-Admin", tenantId: "t-linden", username: "chef" }),
      credential("c-own", {
        name: "web01",
        tenantId: null,
        username: "svc",
        ownerConnectionId: "k-web",
      }),
    ],
    connections: [
      connection("k-web", { name: "web01", folderId: "f-linux", credentialId: "c-own" }),
      connection("k-db", { name: "db01", folderId: "f-server" }),
      connection("k-files", { name: "files", protocol: "sftp", folderId: "f-server" }),
      connection("k-ts", { name: "ts01", protocol: "rdp", port: 3389 }),
      connection("k-nobody", { name: "nobody", tenantId: "t-linden", port: 22 }),
    ],
  };
}

export function resetStores(tree: Tree = testTree()): void {
  useTreeStore.setState({ ...tree, loaded: true });
  useUiStore.setState({ dialog: null, selected: null, expanded: {} });
  useSessionStore.setState({ sessions: {}, order: [], recent: [], logins: {} });
}
