import { FileKey, KeyRound } from "lucide-react";
import { useEffect, useId, useState } from "react";
import { BackendApi } from "../bridge/backendApi";
import { errorText } from "../bridge/errorText";
import { Button } from "../components/ui/button";
import { DialogFrame } from "../components/ui/dialogFrame";
import { Field } from "../components/ui/field";
import { SelectBox } from "../components/ui/selectBox";
import { TextArea } from "../components/ui/textArea";
import { TextInput } from "../components/ui/textInput";
import { HelpHint } from "../help/HelpHint";
import { notify } from "../stores/toastStore";
import { useTreeStore } from "../stores/treeStore";
import type { Credential, CredentialKind } from "../types/records";
import { EditorFooter } from "./EditorFooter";
import { SecretInput, type SecretValue } from "./SecretInput";
import { newCredential, passphraseToSend, secretToSend } from "./credentialSave";
import { keyFileName, listKeyFiles, readKeyFile, type KeyFile } from "./keyFiles";
import { useEditorSave } from "./useEditorSave";
import { NotesField } from "./NotesField";

export interface CredentialDialogProps {
  // Scope of a new credential; null is global.
  tenantId: string | null;
  credential: Credential | null;
  onClose: () => void;
  onSaved: (credential: Credential) => void;
}

const globalScope = "__global";
const collator = new Intl.Collator("de");
const untouched: SecretValue = { text: "", touched: false };

const kindOptions = [
  { value: "password", label: "Benutzer + Passwort" },
  { value: "key", label: "SSH-Schlüssel" },
];

export function CredentialDialog({
  tenantId,
  credential,
  onClose,
  onSaved,
}: CredentialDialogProps) {
  const tenants = useTreeStore((s) => s.tenants);
  const [draft, setDraft] = useState<Credential>(() =>
    credential ? { ...credential } : newCredential(tenantId),
  );
  const [password, setPassword] = useState(untouched);
  const [key, setKey] = useState(untouched);
  const [passphrase, setPassphrase] = useState(untouched);
  const [keyFiles, setKeyFiles] = useState<KeyFile[]>([]);
  const { saving, submit } = useEditorSave();
  const formId = useId();

  const isKey = draft.kind === "key";
  useEffect(() => {
    if (!isKey) return;
    let current = true;
    void listKeyFiles().then((files) => current && setKeyFiles(files));
    return () => {
      current = false;
    };
  }, [isKey]);

  const change = (patch: Partial<Credential>) => setDraft({ ...draft, ...patch });
  const canSave = !saving && draft.name.trim() !== "";
  const storedSecret = credential?.hasSecret ?? false;
  const storedPassphrase = credential?.hasPassphrase ?? false;

  const loadKeyFile = async (file: KeyFile) => {
    try {
      const text = await readKeyFile(file.path);
      setKey({ text, touched: true });
      setDraft((d) => (d.name.trim() === "" ? { ...d, name: keyFileName(file.path) } : d));
    } catch (error) {
      notify.error(errorText(error));
    }
  };

  const save = submit(canSave, async () => {
    const inputs = {
      storedKind: credential?.kind ?? null,
      kind: draft.kind,
      hasSecret: storedSecret,
      password,
      key,
      passphrase,
    };
    const saved = await useTreeStore
      .getState()
      .saveCredential(
        { ...draft, name: draft.name.trim() },
        secretToSend(inputs),
        passphraseToSend(inputs),
      );
    onSaved(saved);
  });

  const scopeOptions = [
    { value: globalScope, label: "Global (alle Projekte)" },
    ...[...tenants]
      .sort((a, b) => collator.compare(a.name, b.name))
      .map((t) => ({ value: t.id, label: `Projekt: ${t.name}` })),
  ];

  return (
    <DialogFrame
      open
      onOpenChange={(open) => open || onClose()}
      icon={<KeyRound className="size-[18px]" />}
      title={credential ? "Credentials bearbeiten" : "Neue Credentials"}
      footer={<EditorFooter formId={formId} onCancel={onClose} canSave={canSave} />}
    >
      <form id={formId} onSubmit={save} className="flex flex-col gap-4">
        <div className="grid grid-cols-2 gap-3">
          <Field
            label="Bezeichnung"
            help={
              <HelpHint
                text="Name, unter dem die Credentials in Listen erscheinen – z. B. „Domänen-Admin Nord“ oder „root Webserver“."
                topic="credentials"
              />
            }
          >
            <TextInput
              data-autofocus
              placeholder="z. B. Domänen-Admin"
              value={draft.name}
              onChange={(e) => change({ name: e.target.value })}
            />
          </Field>
          <Field
            label="Art"
            help={
              <HelpHint
                text="„Benutzer + Passwort“ für die meisten Zugänge (auch RDP, VNC). „SSH-Schlüssel“ für die Anmeldung mit privatem Schlüssel bei SSH und SFTP."
                topic="credentials"
              />
            }
          >
            <SelectBox
              value={draft.kind}
              options={kindOptions}
              onValueChange={(kind) => change({ kind: kind as CredentialKind })}
            />
          </Field>
        </div>
        <Field
          label="Gültig für"
          hint="Globale Credentials sind in allen Projekten auswählbar."
          help={
            <HelpHint
              text="Global = in allen Projekten auswählbar. Projekt = nur dort auswählbar und wird mit dem Projekt gelöscht."
              topic="credentials"
            />
          }
        >
          <SelectBox
            value={draft.tenantId ?? globalScope}
            options={scopeOptions}
            onValueChange={(scope) => change({ tenantId: scope === globalScope ? null : scope })}
          />
        </Field>
        <Field
          label="Benutzername"
          hint={isKey ? undefined : "Für RDP ggf. mit Domäne: DOMÄNE\\benutzer"}
          help={
            <HelpHint
              text="Der Anmeldename auf dem Zielsystem. Für Windows-Domänen DOMÄNE\benutzer oder benutzer@domäne. VNC braucht meist keinen Benutzernamen."
              topic="wie-rdp-domaene"
            />
          }
        >
          <TextInput
            autoComplete="off"
            value={draft.username}
            onChange={(e) => change({ username: e.target.value })}
          />
        </Field>
        {!isKey && (
          <Field
            label="Passwort"
            hint={
              storedSecret && !password.touched
                ? "Gespeichert – leer lassen, um es beizubehalten."
                : undefined
            }
            help={
              <HelpHint
                text="Wird verschlüsselt im Tresor gespeichert. Das Augensymbol zeigt ein gespeichertes Passwort an. Leer lassen behält das bisherige."
                topic="credentials"
              />
            }
          >
            <SecretInput
              autoComplete="new-password"
              value={password}
              onChange={setPassword}
              stored={storedSecret}
              reveal={{
                load: () => BackendApi.credentialReveal(draft.id),
                marksTouched: false,
              }}
            />
          </Field>
        )}
        {isKey && (
          <>
            <Field
              label="Privater Schlüssel (OpenSSH, PEM oder PuTTY .ppk)"
              hint={
                storedSecret && !key.touched
                  ? "Gespeichert – zum Ersetzen neuen Schlüssel einfügen oder laden."
                  : "Inhalt der Schlüsseldatei einfügen oder unten aus dem .ssh-Ordner laden."
              }
              help={
                <HelpHint
                  text="Inhalt der privaten Schlüsseldatei. Wird verschlüsselt im Tresor gespeichert – die Datei selbst brauchen Sie danach nicht mehr."
                  topic="ssh-schluessel"
                />
              }
            >
              <TextArea
                className="font-mono text-[12px]"
                placeholder="-----BEGIN OPENSSH PRIVATE KEY-----"
                value={key.text}
                onChange={(e) => setKey({ text: e.target.value, touched: true })}
              />
            </Field>
            {keyFiles.length > 0 && (
              <div className="flex flex-wrap items-center gap-1.5 text-[12px] text-fg-muted">
                <span>Aus .ssh laden:</span>
                {keyFiles.map((file) => (
                  <Button
                    key={file.path}
                    size="sm"
                    icon={<FileKey className="size-3.5" />}
                    onClick={() => void loadKeyFile(file)}
                  >
                    {file.name}
                  </Button>
                ))}
              </div>
            )}
            <Field
              label="Passphrase des Schlüssels"
              hint={
                storedPassphrase && !passphrase.touched
                  ? "Gespeichert. Zum Entfernen Feld leeren."
                  : "Optional. Leer lassen, wenn der Schlüssel keine hat oder Olvande beim Verbinden fragen soll."
              }
              help={
                <HelpHint
                  text="Passwort, das den Schlüssel schützt. Eintragen = verschlüsselt mitspeichern. Leer lassen = Olvande fragt beim Verbinden."
                  topic="ssh-schluessel"
                />
              }
            >
              <SecretInput
                autoComplete="new-password"
                value={passphrase}
                onChange={setPassphrase}
                stored={storedPassphrase}
              />
            </Field>
          </>
        )}
        <NotesField
          help="Freier Text. Nicht verschlüsselt – keine Passwörter hier eintragen."
          value={draft.notes}
          onChange={(notes) => change({ notes })}
        />
      </form>
    </DialogFrame>
  );
}
