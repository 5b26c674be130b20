import { lazy, Suspense, type ComponentType } from "react";
import { ConfirmDialog } from "../components/ui/confirmDialog";
import { ConnectionDialog } from "../editors/ConnectionDialog";
import { CredentialRecordDialog } from "../editors/CredentialRecordDialog";
import { CredentialsDialog } from "../editors/CredentialsDialog";
import { FolderDialog } from "../editors/FolderDialog";
import { NewConnectionDialog } from "../editors/NewConnectionDialog";
import { TenantDialog } from "../editors/TenantDialog";
import { SettingsDialog } from "../settings/SettingsDialog";
import { useUiStore } from "../stores/uiStore";
import type { DialogRecord } from "../types/dialogs";
import { LoginDialog } from "../vault/LoginDialog";
import { AboutDialog } from "../views/AboutDialog";

type DialogType = DialogRecord["type"];
type DialogView<T extends DialogType> = ComponentType<{
  record: Extract<DialogRecord, { type: T }>;
}>;

// Its own chunk, fetched the first time the dialog opens; nothing shows while it loads.
const LazyImportDialog = lazy(async () => ({
  default: (await import("../import/ImportDialog")).ImportDialog,
}));
function ImportDialogChunk() {
  return (
    <Suspense fallback={null}>
      <LazyImportDialog />
    </Suspense>
  );
}

export const dialogViews: { [T in DialogType]: DialogView<T> } = {
  tenant: TenantDialog,
  folder: FolderDialog,
  connection: ConnectionDialog,
  newConnection: NewConnectionDialog,
  credentials: CredentialsDialog,
  credential: CredentialRecordDialog,
  confirm: ConfirmDialog,
  login: LoginDialog,
  about: AboutDialog,
  settings: SettingsDialog,
  import: ImportDialogChunk,
};

// A record of the same type with another identity remounts the dialog with fresh inner state.
export function dialogKey(record: DialogRecord): string {
  switch (record.type) {
    case "tenant":
    case "folder":
    case "connection":
    case "credential":
      return `${record.type}:${record.id ?? "new"}`;
    case "login":
      return `login:${record.connectionId}`;
    default:
      return record.type;
  }
}

export function DialogHost() {
  const dialog = useUiStore((s) => s.dialog);
  if (!dialog) return null;
  const View = dialogViews[dialog.type] as ComponentType<{ record: DialogRecord }>;
  return <View key={dialogKey(dialog)} record={dialog} />;
}
