import { connectionDefaults } from "../lib/connectionDefaults";
import { folderSubtree } from "../lib/tree";
import type { Connection, Credential, Folder, Tenant, Tree } from "../types/records";

// An in-memory stand-in for the back end, so the interface can be clicked through in a plain
// browser. One demo inventory per page load, changed in place by the simulated commands.

type Args = Record<string, unknown> | undefined;

const demoPassword = "Demo-Passwort-123";

let tree: Tree | null = null;

export function previewUpsert<T extends { id: string }>(list: T[], record: T): T {
  const stored = { ...record, id: record.id === "" ? crypto.randomUUID() : record.id };
  const index = list.findIndex((item) => item.id === stored.id);
  if (index < 0) list.push(stored);
  else list[index] = stored;
  return stored;
}

function connection(
  tenantId: string,
  folderId: string | null,
  fields: Pick<Connection, "name" | "protocol" | "host" | "port"> & { favorite?: boolean },
): Connection {
  return { ...connectionDefaults, id: crypto.randomUUID(), tenantId, folderId, ...fields };
}

export function previewTree(): Tree {
  if (tree) return tree;
  const north: Tenant = {
    id: crypto.randomUUID(),
    name: "Nordwerk Logistik GmbH",
    color: "#7c93ff",
    notes: "",
    credentialId: null,
    sort: 0,
  };
  const bakery: Tenant = {
    id: crypto.randomUUID(),
    name: "Bäckerei Lindenhof",
    color: "#3ccf91",
    notes: "",
    credentialId: null,
    sort: 1,
  };
  const admin: Credential = {
    id: crypto.randomUUID(),
    tenantId: north.id,
    name: "Domänen-Admin",
    username: "NORDWERK\\admin",
    kind: "password",
    hasSecret: true,
    hasPassphrase: false,
    notes: "",
    ownerConnectionId: null,
  };
  north.credentialId = admin.id;
  const servers: Folder = {
    id: crypto.randomUUID(),
    tenantId: north.id,
    parentId: null,
    name: "Server",
    notes: "",
    credentialId: null,
    sort: 0,
  };
  const network: Folder = { ...servers, id: crypto.randomUUID(), name: "Netzwerk", sort: 1 };
  tree = {
    tenants: [north, bakery],
    folders: [servers, network],
    connections: [
      connection(north.id, servers.id, {
        name: "DC01",
        protocol: "rdp",
        host: "10.20.0.10",
        port: 3389,
        favorite: true,
      }),
      connection(north.id, servers.id, {
        name: "Terminalserver",
        protocol: "rdp",
        host: "10.20.0.11",
        port: 3389,
      }),
      connection(north.id, servers.id, {
        name: "Linux-Backup",
        protocol: "ssh",
        host: "10.20.0.20",
        port: 22,
        favorite: true,
      }),
      connection(north.id, servers.id, {
        name: "Linux-Backup Dateien",
        protocol: "sftp",
        host: "10.20.0.20",
        port: 22,
      }),
      connection(north.id, network.id, {
        name: "Core-Switch",
        protocol: "telnet",
        host: "10.20.0.2",
        port: 23,
      }),
      connection(north.id, network.id, {
        name: "Firewall",
        protocol: "web",
        host: "https://10.20.0.1",
        port: null,
      }),
      connection(bakery.id, null, {
        name: "Kassen-PC",
        protocol: "vnc",
        host: "192.168.50.30",
        port: 5900,
      }),
      connection(bakery.id, null, { name: "NAS", protocol: "ssh", host: "192.168.50.5", port: 22 }),
    ],
    credentials: [admin],
  };
  return tree;
}

function record<T>(args: Args, key: string): T {
  return structuredClone(args?.[key]) as T;
}

function text(args: Args, key: string): string {
  return String(args?.[key] ?? "");
}

function answer(cmd: string, args: Args): unknown {
  const t = previewTree();
  switch (cmd) {
    case "vault_status":
      return { initialized: true, unlocked: true, remembered: false };
    case "vault_setup":
    case "vault_unlock":
    case "vault_lock":
    case "vault_change_password":
    case "vault_set_remember":
      return null;
    case "vault_unlock_remembered":
      return true;
    case "tree_load":
      return t;
    case "tenant_save":
      return previewUpsert(t.tenants, record<Tenant>(args, "tenant"));
    case "folder_save":
      return previewUpsert(t.folders, record<Folder>(args, "folder"));
    case "connection_save":
      return previewUpsert(t.connections, record<Connection>(args, "connection"));
    case "tenant_delete": {
      const id = text(args, "id");
      t.tenants = t.tenants.filter((tenant) => tenant.id !== id);
      t.folders = t.folders.filter((folder) => folder.tenantId !== id);
      t.connections = t.connections.filter((c) => c.tenantId !== id);
      return null;
    }
    case "folder_delete": {
      const doomed = folderSubtree(t.folders, text(args, "id"));
      t.folders = t.folders.filter((folder) => !doomed.has(folder.id));
      t.connections = t.connections.filter((c) => c.folderId === null || !doomed.has(c.folderId));
      return null;
    }
    case "connection_delete": {
      const id = text(args, "id");
      t.connections = t.connections.filter((c) => c.id !== id);
      const live = new Set(t.connections.map((c) => c.id));
      t.credentials = t.credentials.filter(
        (cred) => cred.ownerConnectionId === null || live.has(cred.ownerConnectionId),
      );
      return null;
    }
    case "credential_save": {
      const credential = record<Credential>(args, "credential");
      if (args?.secret != null) credential.hasSecret = true;
      return previewUpsert(t.credentials, credential);
    }
    case "credential_delete": {
      const id = text(args, "id");
      t.credentials = t.credentials.filter((cred) => cred.id !== id);
      return null;
    }
    case "credential_copy_private": {
      const source = t.credentials.find((cred) => cred.id === text(args, "id"));
      if (!source) throw "Credential nicht gefunden";
      const ownerConnectionId = text(args, "ownerConnectionId");
      return previewUpsert(t.credentials, { ...source, id: "", ownerConnectionId });
    }
    case "credential_reveal":
      return demoPassword;
    case "backup_restore_notice":
      return null;
    case "resolve_credential":
      return { credentialId: null, source: null, sourceName: null };
    default:
      throw new Error(`Im Browser-Preview nicht verfügbar: ${cmd}`);
  }
}

// Stored records are copies both ways, as they would be after a trip through JSON.
export async function previewInvoke(cmd: string, args?: Args): Promise<unknown> {
  return structuredClone(answer(cmd, args));
}
