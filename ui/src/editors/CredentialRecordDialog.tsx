import { notify } from "../stores/toastStore";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import type { DialogRecord } from "../types/dialogs";
import { CredentialDialog } from "./CredentialDialog";

export type CredentialRecord = Extract<DialogRecord, { type: "credential" }>;

// The credential editor on its own, opened by a "credential" dialog record.
export function CredentialRecordDialog({ record }: { record: CredentialRecord }) {
  const closeDialog = useUiStore((s) => s.closeDialog);
  const credential = useTreeStore((s) =>
    record.id === null ? null : s.credentials.find((c) => c.id === record.id),
  );
  if (credential === undefined) return null;
  return (
    <CredentialDialog
      tenantId={record.tenantId}
      credential={credential}
      onClose={closeDialog}
      onSaved={(saved) => {
        closeDialog();
        notify.success(`„${saved.name}“ gespeichert`);
      }}
    />
  );
}
