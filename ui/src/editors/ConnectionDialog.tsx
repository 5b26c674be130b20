import { useId, useRef, useState, type FormEvent } from "react";
import { DialogFrame } from "../components/ui/dialogFrame";
import { Field } from "../components/ui/field";
import { SwitchField } from "../components/ui/switchField";
import { TabBar, TabPanel } from "../components/ui/tabBar";
import { TextArea } from "../components/ui/textArea";
import { TextInput } from "../components/ui/textInput";
import { ProtocolIcon } from "../components/ProtocolIcon";
import { HelpHint } from "../help/HelpHint";
import {
  defaultPort,
  hostField,
  hostHelpText,
  protocolHasLogin,
  protocolHelpTopic,
  protocolLabel,
} from "../lib/protocols";
import { connectionSettingsSchema, settingValue } from "../lib/settingsSchema";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import type { DialogRecord } from "../types/dialogs";
import type { Connection } from "../types/records";
import { CredentialDialog } from "./CredentialDialog";
import { CredentialSelect } from "./CredentialSelect";
import { EditorFooter } from "./EditorFooter";
import { LocationSelect } from "./LocationSelect";
import { PrivateLoginFields } from "./PrivateLoginFields";
import { SegmentedChoice } from "./SegmentedChoice";
import { SerialPortHint } from "./SerialPortHint";
import { SettingField } from "./SettingField";
import { connectionDefaults } from "../lib/connectionDefaults";
import { applyProgress, saveConnectionEditor, type ConnectionEditorState } from "./connectionSave";
import { isPrivateCredential } from "./credentialScope";
import { connectionFieldErrors, numberFromInput } from "./numberBounds";
import { privateLoginFromCredential } from "./privateLogin";
import { useEditorSave } from "./useEditorSave";

export type ConnectionRecord = Extract<DialogRecord, { type: "connection" }>;

const loginModes = [
  { value: "credentials", label: "Credentials" },
  { value: "direct", label: "Benutzername & Passwort" },
] as const;

function initialState(record: ConnectionRecord): ConnectionEditorState | null {
  const { connections, credentials } = useTreeStore.getState();
  const stored = record.id === null ? null : connections.find((c) => c.id === record.id);
  if (stored === undefined) return null;
  const connection: Connection = stored
    ? { ...stored, settings: { ...stored.settings } }
    : { ...connectionDefaults, ...record.draft, settings: { ...record.draft?.settings } };
  const main = privateLoginFromCredential(connection.credentialId, credentials);
  const basic = privateLoginFromCredential(connection.settings.basicAuthCredentialId, credentials);
  return {
    connection,
    mode: main.privateId ? "direct" : "credentials",
    main,
    basic,
    ownedIds: [main.privateId, basic.privateId].filter((id) => id !== null),
  };
}

export function ConnectionDialog({ record }: { record: ConnectionRecord }) {
  const closeDialog = useUiStore((s) => s.closeDialog);
  const credentials = useTreeStore((s) => s.credentials);
  const [state, setState] = useState(() => initialState(record));
  const [tab, setTab] = useState("general");
  const { saving, submit } = useEditorSave();
  const [creatingCredential, setCreatingCredential] = useState(false);
  const formId = useId();
  const portErrorId = useId();
  const form = useRef<HTMLFormElement>(null);
  if (!state) return null;

  const isNew = record.id === null;
  const { connection, mode, main, basic } = state;
  const { protocol } = connection;
  const label = protocolLabel[protocol];
  const port = defaultPort[protocol];
  const canSave = !saving && (connection.name.trim() !== "" || connection.host.trim() !== "");

  const update = (patch: Partial<ConnectionEditorState>) => setState({ ...state, ...patch });
  const change = (patch: Partial<Connection>) =>
    update({ connection: { ...connection, ...patch } });

  const setSetting = (key: string, value: unknown) => {
    const settings = { ...connection.settings, [key]: value };
    // A private htpasswd login is only kept while "direct" is chosen.
    if (
      key === "basicAuth" &&
      value !== "direct" &&
      isPrivateCredential(settings.basicAuthCredentialId, credentials)
    )
      settings.basicAuthCredentialId = "";
    change({ settings });
  };

  const setMode = (next: typeof mode) =>
    update({
      mode: next,
      connection:
        next === "credentials" && isPrivateCredential(connection.credentialId, credentials)
          ? { ...connection, credentialId: null }
          : connection,
    });

  const save = submit(canSave, async () => {
    const saved = await saveConnectionEditor(state, (step) =>
      setState((current) => current && applyProgress(current, step)),
    );
    const ui = useUiStore.getState();
    ui.toggleExpanded(saved.folderId ?? saved.tenantId, true);
    if (isNew) ui.select({ kind: "connection", id: saved.id });
    closeDialog();
  });

  const schema = connectionSettingsSchema[protocol].filter(
    (field) =>
      !field.showIf || field.showIf((key) => settingValue(connection.settings, protocol, key)),
  );
  const errors = connectionFieldErrors(connection, schema);
  const portError = errors.get("port");

  // A value out of its bounds never reaches the back end: the save stops at the marked field.
  const submitForm = (event: FormEvent) => {
    if (errors.size === 0) return void save(event);
    event.preventDefault();
    setTab(portError ? "general" : "protocol");
    // The tab's panel mounts its fields in a render of its own, after this one.
    requestAnimationFrame(() =>
      form.current?.querySelector<HTMLElement>('[aria-invalid="true"]')?.focus(),
    );
  };

  return (
    <DialogFrame
      open
      onOpenChange={(open) => open || closeDialog()}
      width={600}
      icon={<ProtocolIcon protocol={protocol} size={18} />}
      title={isNew ? `Neue ${label}-Verbindung` : `${label}-Verbindung bearbeiten`}
      footer={<EditorFooter formId={formId} onCancel={closeDialog} canSave={canSave} />}
    >
      <form ref={form} id={formId} onSubmit={submitForm} className="min-h-[380px]">
        <TabBar
          value={tab}
          onValueChange={setTab}
          tabs={[
            { value: "general", label: "Allgemein" },
            { value: "protocol", label },
            { value: "notes", label: "Notizen" },
          ]}
        >
          <TabPanel value="general" className="flex flex-col gap-4">
            <Field
              label="Name"
              help={
                <HelpHint
                  text="Anzeigename im Navigator. Leer lassen, dann wird der Host als Name verwendet."
                  topic="verbindungen"
                />
              }
            >
              <TextInput
                data-autofocus
                placeholder={connection.host || "Anzeigename"}
                value={connection.name}
                onChange={(e) => change({ name: e.target.value })}
              />
            </Field>
            <div className="flex gap-3">
              <Field
                className="min-w-0 flex-1"
                label={hostField[protocol].label}
                hint={
                  protocol === "serial" ? (
                    <SerialPortHint onPick={(host) => change({ host })} />
                  ) : undefined
                }
                help={
                  <HelpHint text={hostHelpText[protocol]} topic={protocolHelpTopic[protocol]} />
                }
              >
                <TextInput
                  placeholder={hostField[protocol].placeholder}
                  value={connection.host}
                  onChange={(e) => change({ host: e.target.value })}
                />
              </Field>
              {port !== null && (
                <Field
                  className="w-[110px]"
                  label="Port"
                  help={
                    <HelpHint
                      text={`Leer lassen für den Standardport ${port}. Nur ausfüllen, wenn der Dienst auf einem anderen Port läuft.`}
                      topic="ports"
                    />
                  }
                >
                  <TextInput
                    type="number"
                    placeholder={String(port)}
                    value={
                      connection.port === null || Number.isNaN(connection.port)
                        ? ""
                        : connection.port
                    }
                    aria-invalid={portError !== undefined}
                    aria-describedby={portError ? portErrorId : undefined}
                    onChange={(e) => change({ port: numberFromInput(e.target) })}
                  />
                </Field>
              )}
            </div>
            {portError && (
              // Under the whole row: the narrow port field would break the line into pieces.
              <p id={portErrorId} className="-mt-2.5 text-right text-[11.5px] text-danger">
                {portError}
              </p>
            )}
            <Field
              label="Ablageort"
              help={
                <HelpHint
                  text="Projekt und Ordner, in dem die Verbindung im Navigator steht. Bestimmt auch, welche Credentials geerbt werden."
                  topic="begriffe"
                />
              }
            >
              <LocationSelect
                tenantId={connection.tenantId}
                folderId={connection.folderId}
                onChange={(tenantId, folderId) =>
                  change({
                    tenantId,
                    folderId,
                    credentialId: tenantId === connection.tenantId ? connection.credentialId : null,
                  })
                }
              />
            </Field>
            {protocolHasLogin[protocol] && (
              <div className="flex flex-col gap-3">
                <div className="flex items-center gap-1.5 text-[12px] font-medium text-fg-muted">
                  Anmeldung
                  <HelpHint
                    text="„Credentials“: gespeicherte Zugangsdaten auswählen oder vom Ordner bzw. Projekt erben – mehrfach nutzbar. „Benutzername & Passwort“: direkt hier eingeben – gilt nur für diese Verbindung."
                    topic="verbindungen"
                  />
                </div>
                <SegmentedChoice
                  label="Anmeldung"
                  value={mode}
                  onValueChange={setMode}
                  options={loginModes}
                />
                {mode === "credentials" ? (
                  <Field
                    label="Credentials"
                    hint="„Geerbt“ übernimmt die Credentials des Ordners bzw. Projekts."
                  >
                    <CredentialSelect
                      tenantId={connection.tenantId}
                      value={
                        isPrivateCredential(connection.credentialId, credentials)
                          ? null
                          : connection.credentialId
                      }
                      onChange={(credentialId) => change({ credentialId })}
                      inheritFrom={{ tenantId: connection.tenantId, folderId: connection.folderId }}
                      onNew={() => setCreatingCredential(true)}
                    />
                  </Field>
                ) : (
                  <PrivateLoginFields
                    value={main}
                    onChange={(next) => update({ main: next })}
                    helpTopic="verbindungen"
                  />
                )}
              </div>
            )}
            <SwitchField
              label="Als Favorit anzeigen"
              checked={connection.favorite}
              onCheckedChange={(favorite) => change({ favorite })}
              help={
                <HelpHint
                  text="Zeigt die Verbindung zusätzlich oben im Navigator unter „Favoriten“."
                  topic="navigator"
                />
              }
            />
          </TabPanel>
          <TabPanel value="protocol" className="flex flex-col gap-4">
            {schema.map((field) => (
              <div key={field.key} className="flex flex-col gap-3">
                <SettingField
                  field={field}
                  connection={connection}
                  onChange={setSetting}
                  error={errors.get(field.key)}
                />
                {field.key === "basicAuth" &&
                  settingValue(connection.settings, protocol, "basicAuth") === "direct" && (
                    <PrivateLoginFields
                      value={basic}
                      onChange={(next) => update({ basic: next })}
                      helpTopic="wie-htpasswd"
                    />
                  )}
              </div>
            ))}
          </TabPanel>
          <TabPanel value="notes" className="flex flex-col gap-2">
            <p className="flex items-center gap-1.5 text-[12px] text-fg-muted">
              Notizen sind nicht verschlüsselt – keine Passwörter hier eintragen.
              <HelpHint
                text="Notizen werden beim Filtern im Navigator mit durchsucht. Zugangsdaten gehören in Credentials."
                topic="faq-notizen"
              />
            </p>
            <TextArea
              className="min-h-[300px]"
              placeholder="Hinweise, Ansprechpartner, Besonderheiten…"
              value={connection.notes}
              onChange={(e) => change({ notes: e.target.value })}
            />
          </TabPanel>
        </TabBar>
      </form>
      {creatingCredential && (
        <CredentialDialog
          tenantId={connection.tenantId}
          credential={null}
          onClose={() => setCreatingCredential(false)}
          onSaved={(saved) => {
            setCreatingCredential(false);
            change({ credentialId: saved.id });
          }}
        />
      )}
    </DialogFrame>
  );
}
