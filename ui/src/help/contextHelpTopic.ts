import { protocolHelpTopic } from "../lib/protocols";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import { useVaultStore } from "../stores/vaultStore";
import { dialogHelpTopic } from "./dialogHelpTopic";

// The help topic that fits what the user is doing right now.
export function contextHelpTopic(): string {
  if (!useVaultStore.getState().unlocked) return "tresor";
  const { dialog, paletteOpen, selected } = useUiStore.getState();
  if (dialog) return dialogHelpTopic[dialog.type];
  if (paletteOpen) return "befehlssuche";
  if (selected?.kind === "connection") {
    const connection = useTreeStore.getState().connections.find((c) => c.id === selected.id);
    if (connection) return protocolHelpTopic[connection.protocol];
  }
  if (selected?.kind === "tenant") return "projekte";
  if (selected?.kind === "folder") return "ordner";
  return "willkommen";
}
