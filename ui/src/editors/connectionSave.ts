import { protocolHasLogin } from "../lib/protocols";
import { settingValue } from "../lib/settingsSchema";
import { useTreeStore } from "../stores/treeStore";
import type { Connection } from "../types/records";
import { savePrivateLogin, type PrivateLoginState } from "./privateLogin";

export type LoginMode = "credentials" | "direct";

export interface ConnectionEditorState {
  connection: Connection;
  mode: LoginMode;
  main: PrivateLoginState;
  basic: PrivateLoginState;
  // Connection-owned credentials this editor knows of: those it opened with and those it made.
  ownedIds: readonly string[];
}

// What a save has already stored. A later step can fail; the editor keeps these so that the
// next "Speichern" updates the same records instead of creating a second connection and
// orphaning the first one's private credential.
export type SaveProgress =
  { connectionId: string } | { mainId: string } | { basicId: string } | { deletedId: string };

const tree = () => useTreeStore.getState();

// Folds a stored step into the editor state.
export function applyProgress(
  state: ConnectionEditorState,
  step: SaveProgress,
): ConnectionEditorState {
  if ("connectionId" in step)
    return { ...state, connection: { ...state.connection, id: step.connectionId } };
  if ("mainId" in step)
    return {
      ...state,
      main: { ...state.main, privateId: step.mainId },
      ownedIds: [...new Set([...state.ownedIds, step.mainId])],
    };
  if ("basicId" in step)
    return {
      ...state,
      basic: { ...state.basic, privateId: step.basicId },
      ownedIds: [...new Set([...state.ownedIds, step.basicId])],
    };
  return { ...state, ownedIds: state.ownedIds.filter((id) => id !== step.deletedId) };
}

export async function saveConnectionEditor(
  state: ConnectionEditorState,
  remember: (progress: SaveProgress) => void,
): Promise<Connection> {
  const { connection, mode, main, basic } = state;
  const direct = protocolHasLogin[connection.protocol] && mode === "direct";
  const basicDirect =
    connection.protocol === "web" &&
    settingValue(connection.settings, "web", "basicAuth") === "direct";
  const host = connection.host.trim();

  let saved = await tree().saveConnection({
    ...connection,
    name: connection.name.trim() || host,
    host,
    credentialId: direct ? main.privateId : connection.credentialId,
  });
  remember({ connectionId: saved.id });

  let next = saved;
  if (direct) {
    const id = await savePrivateLogin(main, saved.id, saved.name);
    if (id) remember({ mainId: id });
    next = { ...next, credentialId: id };
  }
  if (basicDirect) {
    const id = await savePrivateLogin(basic, saved.id, `${saved.name} (htpasswd)`);
    if (id) remember({ basicId: id });
    next = { ...next, settings: { ...next.settings, basicAuthCredentialId: id ?? "" } };
  }
  if (
    next.credentialId !== saved.credentialId ||
    next.settings.basicAuthCredentialId !== saved.settings.basicAuthCredentialId
  )
    saved = await tree().saveConnection(next);

  // A login the connection no longer references goes with the switch away from it.
  for (const id of state.ownedIds) {
    if (id === saved.credentialId || id === saved.settings.basicAuthCredentialId) continue;
    await tree().deleteCredential(id);
    remember({ deletedId: id });
  }
  return saved;
}
