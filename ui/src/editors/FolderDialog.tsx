import { FolderPlus } from "lucide-react";
import { useId, useMemo, useState } from "react";
import { DialogFrame } from "../components/ui/dialogFrame";
import { Field } from "../components/ui/field";
import { TextInput } from "../components/ui/textInput";
import { HelpHint } from "../help/HelpHint";
import { folderSubtree } from "../lib/tree";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import type { DialogRecord } from "../types/dialogs";
import type { Folder } from "../types/records";
import { CredentialSelect } from "./CredentialSelect";
import { EditorFooter } from "./EditorFooter";
import { LocationSelect } from "./LocationSelect";
import { useEditorSave } from "./useEditorSave";
import { NotesField } from "./NotesField";

export type FolderRecord = Extract<DialogRecord, { type: "folder" }>;

export function FolderDialog({ record }: { record: FolderRecord }) {
  const closeDialog = useUiStore((s) => s.closeDialog);
  const [stored] = useState(() =>
    record.id === null ? null : useTreeStore.getState().folders.find((f) => f.id === record.id),
  );
  const [draft, setDraft] = useState<Folder | null>(() => {
    if (record.id === null)
      return {
        id: "",
        tenantId: record.tenantId,
        parentId: record.parentId,
        name: "",
        notes: "",
        credentialId: null,
        sort: 0,
      };
    return stored ? { ...stored } : null;
  });
  const { saving, submit } = useEditorSave();
  const formId = useId();
  // A folder cannot move into itself or below itself.
  const excluded = useMemo(
    () => (stored ? folderSubtree(useTreeStore.getState().folders, stored.id) : new Set<string>()),
    [stored],
  );
  if (!draft) return null;

  const isNew = !stored;
  const change = (patch: Partial<Folder>) => setDraft({ ...draft, ...patch });
  const canSave = !saving && draft.name.trim() !== "";

  const save = submit(canSave, async () => {
    const tree = useTreeStore.getState();
    const ui = useUiStore.getState();
    const saved = await tree.saveFolder({ ...draft, name: draft.name.trim() });
    // The back end moves the subtree and its connections along to the other project.
    if (stored && stored.tenantId !== saved.tenantId) await tree.load();
    ui.toggleExpanded(saved.parentId ?? saved.tenantId, true);
    if (isNew) ui.select({ kind: "folder", id: saved.id });
    closeDialog();
  });

  return (
    <DialogFrame
      open
      onOpenChange={(open) => open || closeDialog()}
      icon={<FolderPlus className="size-[18px]" />}
      title={isNew ? "Neuer Ordner" : "Ordner bearbeiten"}
      footer={<EditorFooter formId={formId} onCancel={closeDialog} canSave={canSave} />}
    >
      <form id={formId} onSubmit={save} className="flex flex-col gap-4">
        <Field
          label="Name"
          help={
            <HelpHint
              text="Name des Ordners, z. B. „Server“, „Netzwerk“ oder ein Standort."
              topic="ordner"
            />
          }
        >
          <TextInput
            data-autofocus
            placeholder="z. B. Server"
            value={draft.name}
            onChange={(e) => change({ name: e.target.value })}
          />
        </Field>
        <Field
          label="Ablageort"
          help={
            <HelpHint
              text="Projekt und übergeordneter Ordner. Ordner lassen sich beliebig verschachteln."
              topic="ordner"
            />
          }
        >
          <LocationSelect
            tenantId={draft.tenantId}
            folderId={draft.parentId}
            excludeFolderIds={excluded}
            onChange={(tenantId, parentId) =>
              change({
                tenantId,
                parentId,
                // Credentials of another project cannot be chosen there.
                credentialId: tenantId === draft.tenantId ? draft.credentialId : null,
              })
            }
          />
        </Field>
        <Field
          label="Credentials"
          hint="Werden an Unterordner und Verbindungen vererbt, sofern dort nichts anderes gesetzt ist."
          help={
            <HelpHint
              text="Gelten für alle Unterordner und Verbindungen darin, die keine eigenen haben. „Geerbt“ = die des übergeordneten Ordners bzw. Projekts."
              topic="vererbung"
            />
          }
        >
          <CredentialSelect
            tenantId={draft.tenantId}
            value={draft.credentialId}
            onChange={(credentialId) => change({ credentialId })}
            inheritFrom={{ tenantId: draft.tenantId, folderId: draft.parentId }}
          />
        </Field>
        <NotesField
          help="Freier Text. Nicht verschlüsselt – keine Passwörter."
          value={draft.notes}
          onChange={(notes) => change({ notes })}
        />
      </form>
    </DialogFrame>
  );
}
