import type { Tree } from "../types/records";
import { connection, credential, folder, tenant } from "./testInventory";

// A small inventory for the dialog tests: two projects, nested folders, a credential at each
// level, and a connection with a login of its own.
const colour = "#7c93ff";
const host = "10.1.0.1";

export function testTree(): Tree {
  return {
    tenants: [
      tenant("t-nord", { name: "Nordwerk", color: colour, credentialId: "c-admin" }),
      tenant("t-linden", { name: "Lindenhof", color: colour }),
    ],
    folders: [
      folder("f-server", "t-nord", null, { name: "Server" }),
      folder("f-linux", "t-nord", "f-server", { name: "Linux", credentialId: "c-root" }),
      folder("f-netz", "t-nord", null, { name: "Netzwerk" }),
      folder("f-filiale", "t-linden", null, { name: "Filiale" }),
    ],
    credentials: [
      credential("c-admin", { name: "Domänen-Admin", tenantId: "t-nord", username: "admin" }),
      credential("c-root", {
        name: "root Linux",
        tenantId: "t-nord",
        username: "root",
        kind: "key",
        hasPassphrase: true,
      }),
      credential("c-monitor", { name: "Monitoring", username: "", hasSecret: false }),
      credential("c-linden", { name: "Bäcker-Admin", tenantId: "t-linden", username: "chef" }),
      credential("c-own", { name: "web01", username: "svc", ownerConnectionId: "k-web" }),
    ],
    connections: [
      connection("k-web", "t-nord", "f-linux", { name: "web01", host, credentialId: "c-own" }),
      connection("k-db", "t-nord", "f-server", { name: "db01", host }),
      connection("k-files", "t-nord", "f-server", { name: "files", host, protocol: "sftp" }),
      connection("k-ts", "t-nord", null, { name: "ts01", host, protocol: "rdp", port: 3389 }),
      connection("k-nobody", "t-linden", null, { name: "nobody", host }),
    ],
  };
}
