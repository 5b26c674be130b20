import { KeyRound, Pencil, Plus, Trash2 } from "lucide-react";
import { useState } from "react";
import { useShallow } from "zustand/react/shallow";
import { Button } from "../components/ui/button";
import { DialogFrame } from "../components/ui/dialogFrame";
import { IconButton } from "../components/ui/iconButton";
import { SelectBox } from "../components/ui/selectBox";
import { notify } from "../stores/toastStore";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import type { DialogRecord } from "../types/dialogs";
import type { Credential } from "../types/records";
import { CredentialDialog } from "./CredentialDialog";
import { isSharedCredential } from "./credentialScope";

export type CredentialsRecord = Extract<DialogRecord, { type: "credentials" }>;

const globalScope = "__global";
const collator = new Intl.Collator("de");

// The nested editor: null edits a new credential.
type Editing = { credential: Credential | null } | null;

function credentialSummary(credential: Credential): string {
  const user = credential.username || "ohne Benutzername";
  const kind = credential.kind === "key" ? "SSH-Schlüssel" : "Passwort";
  return `${user} · ${kind}${credential.hasSecret ? "" : " · ohne Geheimnis"}`;
}

export function CredentialsDialog({ record }: { record: CredentialsRecord }) {
  const closeDialog = useUiStore((s) => s.closeDialog);
  const { tenants, credentials } = useTreeStore(
    useShallow((s) => ({ tenants: s.tenants, credentials: s.credentials })),
  );
  const [scope, setScope] = useState(record.tenantId ?? globalScope);
  const [editing, setEditing] = useState<Editing>(null);
  const scopeTenant = scope === globalScope ? null : scope;

  const rows = credentials
    .filter((c) => isSharedCredential(c) && c.tenantId === scopeTenant)
    .sort((a, b) => collator.compare(a.name, b.name));

  const confirmDelete = (credential: Credential) =>
    useUiStore.getState().openDialog({
      type: "confirm",
      title: "Credentials löschen?",
      message: `„${credential.name}“ wird gelöscht. Verbindungen, die sie nutzen, fragen beim nächsten Verbinden nach.`,
      confirmLabel: "Löschen",
      danger: true,
      onConfirm: async () => {
        await useTreeStore.getState().deleteCredential(credential.id);
        notify.success(`„${credential.name}“ gelöscht`);
        useUiStore.getState().openDialog({ type: "credentials", tenantId: scopeTenant });
      },
    });

  return (
    <DialogFrame
      open
      onOpenChange={(open) => open || closeDialog()}
      width={620}
      icon={<KeyRound className="size-[18px]" />}
      title="Credentials"
      description="Verschlüsselt im Tresor gespeichert. Projekt-Credentials sind nur im jeweiligen Projekt auswählbar."
    >
      <div className="flex flex-col gap-3">
        <div className="flex items-center gap-2">
          <div className="min-w-0 flex-1">
            <SelectBox
              value={scope}
              onValueChange={setScope}
              options={[
                { value: globalScope, label: "Global (alle Projekte)" },
                ...tenants.map((t) => ({ value: t.id, label: t.name })),
              ]}
            />
          </div>
          <Button
            variant="primary"
            icon={<Plus className="size-4" />}
            onClick={() => setEditing({ credential: null })}
          >
            Neu
          </Button>
        </div>
        <ul className="flex min-h-60 flex-col gap-1 rounded-lg bg-app/50 p-1.5">
          {rows.length === 0 && (
            <li className="m-auto text-[12.5px] text-fg-subtle">
              Noch keine Credentials in diesem Bereich.
            </li>
          )}
          {rows.map((credential) => (
            <li
              key={credential.id}
              className="flex items-center gap-3 rounded-md px-2.5 py-2 hover:bg-hover"
            >
              <KeyRound className="size-4 shrink-0 text-fg-muted" />
              <div className="min-w-0 flex-1">
                <div className="truncate text-[13px] text-fg">{credential.name}</div>
                <div className="truncate text-[11.5px] text-fg-subtle">
                  {credentialSummary(credential)}
                </div>
              </div>
              <IconButton
                label="Bearbeiten"
                icon={<Pencil className="size-3.5" />}
                onClick={() => setEditing({ credential })}
              />
              <IconButton
                label="Löschen"
                icon={<Trash2 className="size-3.5" />}
                onClick={() => confirmDelete(credential)}
              />
            </li>
          ))}
        </ul>
      </div>
      {editing && (
        <CredentialDialog
          tenantId={scopeTenant}
          credential={editing.credential}
          onClose={() => setEditing(null)}
          onSaved={() => setEditing(null)}
        />
      )}
    </DialogFrame>
  );
}
