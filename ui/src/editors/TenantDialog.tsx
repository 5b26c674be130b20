import { Briefcase } from "lucide-react";
import { useId, useState } from "react";
import { DialogFrame } from "../components/ui/dialogFrame";
import { Field } from "../components/ui/field";
import { TextInput } from "../components/ui/textInput";
import { HelpHint } from "../help/HelpHint";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import type { DialogRecord } from "../types/dialogs";
import type { Tenant } from "../types/records";
import { CredentialSelect } from "./CredentialSelect";
import { EditorFooter } from "./EditorFooter";
import { FieldGroup } from "./FieldGroup";
import { TenantColorPicker } from "./TenantColorPicker";
import { nextTenantColor } from "./tenantColors";
import { useEditorSave } from "./useEditorSave";
import { NotesField } from "./NotesField";

export type TenantRecord = Extract<DialogRecord, { type: "tenant" }>;

function newTenant(loaded: number): Tenant {
  return {
    id: "",
    name: "",
    color: nextTenantColor(loaded),
    notes: "",
    credentialId: null,
    sort: loaded,
  };
}

export function TenantDialog({ record }: { record: TenantRecord }) {
  const closeDialog = useUiStore((s) => s.closeDialog);
  const [draft, setDraft] = useState<Tenant | null>(() => {
    const { tenants } = useTreeStore.getState();
    if (record.id === null) return newTenant(tenants.length);
    const stored = tenants.find((t) => t.id === record.id);
    return stored ? { ...stored } : null;
  });
  const { saving, submit } = useEditorSave();
  const formId = useId();
  if (!draft) return null;

  const isNew = record.id === null;
  const change = (patch: Partial<Tenant>) => setDraft({ ...draft, ...patch });
  const canSave = !saving && draft.name.trim() !== "";

  const save = submit(canSave, async () => {
    const saved = await useTreeStore.getState().saveTenant({ ...draft, name: draft.name.trim() });
    if (isNew) useUiStore.getState().select({ kind: "tenant", id: saved.id });
    closeDialog();
  });

  return (
    <DialogFrame
      open
      onOpenChange={(open) => open || closeDialog()}
      icon={<Briefcase className="size-[18px]" />}
      title={isNew ? "Neues Projekt" : "Projekt bearbeiten"}
      description="Projekte bündeln Ordner, Verbindungen und Credentials – z. B. je Kunde."
      footer={<EditorFooter formId={formId} onCancel={closeDialog} canSave={canSave} />}
    >
      <form id={formId} onSubmit={save} className="flex flex-col gap-4">
        <Field
          label="Name"
          help={
            <HelpHint
              text="Name des Projekts im Navigator – meist der Kunde oder Standort."
              topic="projekte"
            />
          }
        >
          <TextInput
            data-autofocus
            placeholder="z. B. Nordwerk Logistik GmbH"
            value={draft.name}
            onChange={(e) => change({ name: e.target.value })}
          />
        </Field>
        <FieldGroup
          label="Farbe"
          help={
            <HelpHint
              text="Farbige Markierung, damit Sie Projekte auf einen Blick unterscheiden."
              topic="projekte"
            />
          }
        >
          <TenantColorPicker value={draft.color} onChange={(color) => change({ color })} />
        </FieldGroup>
        {!isNew && (
          <Field
            label="Standard-Credentials"
            hint="Werden an alle Ordner und Verbindungen dieses Projekts vererbt."
            help={
              <HelpHint
                text="Gelten für alle Ordner und Verbindungen im Projekt, die keine eigenen Credentials haben. Ideal für die Standard-Anmeldung eines Kunden."
                topic="vererbung"
              />
            }
          >
            <CredentialSelect
              tenantId={draft.id}
              value={draft.credentialId}
              onChange={(credentialId) => change({ credentialId })}
              inheritFrom={null}
            />
          </Field>
        )}
        <NotesField
          help="Freier Text, z. B. Ansprechpartner oder Wartungsfenster. Nicht verschlüsselt – keine Passwörter."
          value={draft.notes}
          onChange={(notes) => change({ notes })}
        />
      </form>
    </DialogFrame>
  );
}
