import { KeyRound } from "lucide-react";
import { useId, useState, type FormEvent } from "react";
import { errorText } from "../bridge/errorText";
import { effectiveCredential } from "../commands/effectiveCredential";
import { Button } from "../components/ui/button";
import { DialogFrame } from "../components/ui/dialogFrame";
import { Field } from "../components/ui/field";
import { SwitchField } from "../components/ui/switchField";
import { TextInput } from "../components/ui/textInput";
import { HelpHint } from "../help/HelpHint";
import { useSessionStore } from "../stores/sessionStore";
import { notify } from "../stores/toastStore";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import type { DialogRecord } from "../types/dialogs";
import type { Connection, Credential } from "../types/records";

export type LoginRecord = Extract<DialogRecord, { type: "login" }>;

interface LoginTarget {
  connection: Connection;
  credential: Credential | undefined;
  keyMode: boolean;
}

function findTarget(connectionId: string): LoginTarget | null {
  const { connections, folders, tenants, credentials } = useTreeStore.getState();
  const connection = connections.find((c) => c.id === connectionId);
  if (!connection) return null;
  const { credentialId } = effectiveCredential(connection, folders, tenants);
  const credential = credentials.find((c) => c.id === credentialId);
  return { connection, credential, keyMode: credential?.kind === "key" && credential.hasSecret };
}

function describe(connection: Connection): string {
  return connection.port === null ? connection.host : `${connection.host}:${connection.port}`;
}

// Asks for the login a connection lacks and either seals it in the vault or keeps it for this
// program run.
export function LoginDialog({ record }: { record: LoginRecord }) {
  const closeDialog = useUiStore((s) => s.closeDialog);
  const [target] = useState(() => findTarget(record.connectionId));
  const [username, setUsername] = useState(
    () =>
      useSessionStore.getState().logins[record.connectionId]?.username ??
      target?.credential?.username ??
      "",
  );
  const [secret, setSecret] = useState("");
  const [save, setSave] = useState(() => !target?.credential);
  const [savePassphrase, setSavePassphrase] = useState(false);
  // A credential already stored by an earlier attempt whose later step failed.
  const [storedLoginId, setStoredLoginId] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const formId = useId();
  if (!target) return null;

  const { connection, credential, keyMode } = target;
  const canConnect = !busy && username !== "" && (!keyMode || secret !== "");
  const focusUser = username === "";

  const storeLogin = async () => {
    const tree = useTreeStore.getState();
    const sessions = useSessionStore.getState();
    if (keyMode && credential) {
      if (!savePassphrase)
        return sessions.setLogin(connection.id, { username, passphrase: secret });
      await tree.saveCredential(credential, null, secret);
      return sessions.setLogin(connection.id, null);
    }
    if (!save) return sessions.setLogin(connection.id, { username, password: secret });
    const ownId = credential?.ownerConnectionId === connection.id ? credential.id : "";
    const saved = await tree.saveCredential(
      {
        id: storedLoginId ?? ownId,
        tenantId: null,
        ownerConnectionId: connection.id,
        name: connection.name,
        username,
        kind: "password",
        hasSecret: false,
        hasPassphrase: false,
        notes: "",
      },
      secret,
      null,
    );
    setStoredLoginId(saved.id);
    const current = tree.connections.find((c) => c.id === connection.id) ?? connection;
    await useTreeStore.getState().saveConnection({ ...current, credentialId: saved.id });
    sessions.setLogin(connection.id, null);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!canConnect) return;
    setBusy(true);
    try {
      await storeLogin();
      closeDialog();
      useUiStore.getState().select({ kind: "connection", id: connection.id });
      const current =
        useTreeStore.getState().connections.find((c) => c.id === connection.id) ?? connection;
      const sessions = useSessionStore.getState();
      if (sessions.sessions[connection.id]) sessions.reconnect(current);
      else sessions.open(current);
    } catch (error) {
      notify.error(errorText(error));
      setBusy(false);
    }
  };

  return (
    <DialogFrame
      open
      onOpenChange={(open) => open || closeDialog()}
      width={420}
      icon={<KeyRound className="size-[18px]" />}
      title={keyMode ? "Schlüssel entsperren" : `Anmelden an ${connection.name}`}
      description={record.message ?? describe(connection)}
      footer={
        <>
          <Button variant="ghost" onClick={closeDialog}>
            Abbrechen
          </Button>
          <Button variant="primary" type="submit" form={formId} disabled={!canConnect}>
            Verbinden
          </Button>
        </>
      }
    >
      <form id={formId} onSubmit={submit} className="flex flex-col gap-4">
        <Field label="Benutzername">
          <TextInput
            autoComplete="off"
            data-autofocus={focusUser || undefined}
            value={username}
            onChange={(e) => setUsername(e.target.value)}
          />
        </Field>
        {keyMode ? (
          <>
            <Field label={`Passphrase für „${credential?.name}“`}>
              <TextInput
                type="password"
                autoComplete="off"
                data-autofocus={!focusUser || undefined}
                value={secret}
                onChange={(e) => setSecret(e.target.value)}
              />
            </Field>
            <SwitchField
              label="Passphrase im Tresor speichern"
              checked={savePassphrase}
              onCheckedChange={setSavePassphrase}
              help={
                <HelpHint
                  text="Speichert die Passphrase verschlüsselt bei den Credentials – dann fragt Olvande nicht mehr."
                  topic="ssh-schluessel"
                />
              }
            />
          </>
        ) : (
          <>
            <Field label="Passwort">
              <TextInput
                type="password"
                autoComplete="off"
                data-autofocus={!focusUser || undefined}
                value={secret}
                onChange={(e) => setSecret(e.target.value)}
              />
            </Field>
            <SwitchField
              label="Im Tresor für diese Verbindung speichern"
              checked={save}
              onCheckedChange={setSave}
              help={
                <HelpHint
                  text="Speichert Benutzername und Passwort verschlüsselt nur für diese Verbindung. Ohne Haken gilt die Eingabe nur bis zum Beenden von Olvande."
                  topic="anmeldedialog"
                />
              }
            />
          </>
        )}
      </form>
    </DialogFrame>
  );
}
