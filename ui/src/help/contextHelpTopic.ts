import { protocolHelpTopic } from "../lib/protocols";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import type { DialogRecord } from "../types/dialogs";
import { useVaultStore } from "../vault/vaultStore";

// FIXME: belongs to the help system; it moves there, with this table, once that lands.
const dialogHelpTopic: Record<DialogRecord["type"], string> = {
  tenant: "projekte",
  folder: "ordner",
  connection: "verbindungen",
  newConnection: "verbindungen",
  credentials: "credentials",
  credential: "credentials",
  confirm: "navigator",
  login: "anmeldedialog",
  settings: "einstellungen",
  import: "import",
  about: "willkommen",
};

// The help topic that fits what the user is doing right now.
export function contextHelpTopic(): string {
  if (!useVaultStore.getState().unlocked) return "tresor";
  const { dialog, paletteOpen, selected } = useUiStore.getState();
  if (dialog) return dialogHelpTopic[dialog.type];
  if (paletteOpen) return "befehlssuche";
  if (selected?.kind === "tenant") return "projekte";
  if (selected?.kind === "folder") return "ordner";
  if (selected?.kind === "connection") {
    const connection = useTreeStore.getState().connections.find((c) => c.id === selected.id);
    if (connection) return protocolHelpTopic[connection.protocol];
  }
  return "willkommen";
}
