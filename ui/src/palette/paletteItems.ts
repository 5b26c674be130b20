import { protocolLabel, protocolOrder } from "../lib/protocols";
import { connectionPathLookup } from "../lib/tree";
import { indexPalette, type PaletteIndex } from "./paletteMatch";
import type { Connection, Folder, NodeRef, Protocol, Tenant } from "../types/records";

export type PaletteGroup = "Verbindungen" | "Projekte & Ordner" | "Befehle" | "Hilfe";

export type PaletteCommand =
  | { type: "newConnection"; protocol: Protocol }
  | { type: "newFolder" }
  | { type: "newTenant" }
  | { type: "credentials" }
  | { type: "import" }
  | { type: "sidebar" }
  | { type: "settings" }
  | { type: "lock" }
  | { type: "help" };

// What running an item does; the palette maps these onto the application's commands.
export type PaletteAction =
  | { type: "connect"; connectionId: string }
  | { type: "activate"; ref: NodeRef }
  | { type: "command"; command: PaletteCommand }
  | { type: "helpTopic"; topicId: string };

export type PaletteIcon =
  | { type: "protocol"; protocol: Protocol }
  | { type: "tenant" }
  | { type: "folder" }
  | { type: "help" }
  | { type: "command"; command: PaletteCommand["type"] };

export interface PaletteItem {
  value: string;
  keywords: string[];
  label: string;
  hint?: string;
  icon: PaletteIcon;
  group: PaletteGroup;
  action: PaletteAction;
  // The connection whose session state the label shows.
  connectionId?: string;
  // The value and the keywords, lower-cased: the text a query is matched against.
  searched: string;
}

export interface PaletteHelpTopic {
  id: string;
  section: string;
  title: string;
  keywords: readonly string[];
}

export interface PaletteSources {
  tenants: readonly Tenant[];
  folders: readonly Folder[];
  connections: readonly Connection[];
}

const commands: { value: string; keywords: string; label: string; command: PaletteCommand }[] = [
  {
    value: "cmd:new-folder",
    keywords: "neuer ordner",
    label: "Neuer Ordner…",
    command: { type: "newFolder" },
  },
  {
    value: "cmd:new-tenant",
    keywords: "neues projekt kunde mandant",
    label: "Neues Projekt…",
    command: { type: "newTenant" },
  },
  {
    value: "cmd:credentials",
    keywords: "zugangsdaten passwort credentials",
    label: "Credentials verwalten…",
    command: { type: "credentials" },
  },
  {
    value: "cmd:import",
    keywords: "import royal ts",
    label: "Aus Royal TS importieren…",
    command: { type: "import" },
  },
  {
    value: "cmd:sidebar",
    keywords: "navigator seitenleiste ausblenden",
    label: "Navigator ein-/ausblenden",
    command: { type: "sidebar" },
  },
  {
    value: "cmd:settings",
    keywords: "einstellungen optionen",
    label: "Einstellungen…",
    command: { type: "settings" },
  },
  {
    value: "cmd:lock",
    keywords: "tresor sperren",
    label: "Tresor sperren",
    command: { type: "lock" },
  },
  {
    value: "cmd:help",
    keywords: "hilfe handbuch f1 fragen",
    label: "Hilfe öffnen",
    command: { type: "help" },
  },
];

// Topics of the section "wie" continue the section's label ("Wie kann ich …?").
function helpLabel(topic: PaletteHelpTopic): string {
  if (topic.section !== "wie") return topic.title;
  return `Wie kann ich ${topic.title.replace(/^…\s*/, "")}`;
}

type ItemFields = Omit<PaletteItem, "searched">;

function prepared(item: ItemFields): PaletteItem {
  return { ...item, searched: `${item.value} ${item.keywords.join(" ")}`.toLowerCase() };
}

// The items of the first three groups, in their order.
export function buildPaletteItems({
  tenants,
  folders,
  connections,
}: PaletteSources): PaletteItem[] {
  const tenantName = new Map(tenants.map((t) => [t.id, t.name]));
  const pathOf = connectionPathLookup(tenants, folders);
  const items: PaletteItem[] = [];

  for (const c of connections)
    items.push(
      prepared({
        value: `conn:${c.id}`,
        keywords: [c.name, c.host, tenantName.get(c.tenantId) ?? ""],
        label: c.name,
        hint: pathOf(c),
        icon: { type: "protocol", protocol: c.protocol },
        group: "Verbindungen",
        action: { type: "connect", connectionId: c.id },
        connectionId: c.id,
      }),
    );
  for (const t of tenants)
    items.push(
      prepared({
        value: `tenant:${t.id}`,
        keywords: [t.name],
        label: t.name,
        icon: { type: "tenant" },
        group: "Projekte & Ordner",
        action: { type: "activate", ref: { kind: "tenant", id: t.id } },
      }),
    );
  for (const f of folders) {
    const project = tenantName.get(f.tenantId) ?? "";
    items.push(
      prepared({
        value: `folder:${f.id}`,
        keywords: [f.name, project],
        label: f.name,
        hint: project,
        icon: { type: "folder" },
        group: "Projekte & Ordner",
        action: { type: "activate", ref: { kind: "folder", id: f.id } },
      }),
    );
  }
  for (const protocol of protocolOrder)
    items.push(
      prepared({
        value: `cmd:new-connection-${protocol}`,
        keywords: ["neue verbindung anlegen", protocolLabel[protocol]],
        label: `Neue ${protocolLabel[protocol]}-Verbindung…`,
        icon: { type: "protocol", protocol },
        group: "Befehle",
        action: { type: "command", command: { type: "newConnection", protocol } },
      }),
    );
  for (const { value, keywords, label, command } of commands)
    items.push(
      prepared({
        value,
        keywords: [keywords],
        label,
        icon: { type: "command", command: command.type },
        group: "Befehle",
        action: { type: "command", command },
      }),
    );
  return items;
}

// The group "Hilfe", which the palette adds once the query has two characters.
export function buildHelpItems(
  topics: readonly PaletteHelpTopic[],
  sectionLabel: Readonly<Record<string, string>>,
): PaletteItem[] {
  return topics.map((topic) =>
    prepared({
      value: `help:${topic.id}`,
      keywords: ["hilfe", topic.title, ...topic.keywords],
      label: helpLabel(topic),
      hint: sectionLabel[topic.section],
      icon: { type: "help" },
      group: "Hilfe",
      action: { type: "helpTopic", topicId: topic.id },
    }),
  );
}

// Built once per set of lists: a tree load or a save makes new lists, a keystroke does not.
const indexByConnections = new WeakMap<
  readonly Connection[],
  { tenants: readonly Tenant[]; folders: readonly Folder[]; index: PaletteIndex<PaletteItem> }
>();
export function paletteIndexFor(sources: PaletteSources): PaletteIndex<PaletteItem> {
  const cached = indexByConnections.get(sources.connections);
  if (cached?.tenants === sources.tenants && cached.folders === sources.folders)
    return cached.index;
  const index = indexPalette(buildPaletteItems(sources));
  indexByConnections.set(sources.connections, { ...sources, index });
  return index;
}
