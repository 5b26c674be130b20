import type { DialogRecord } from "../types/dialogs";

// The topic F1 opens while a dialog of this type is shown.
export const dialogHelpTopic: Record<DialogRecord["type"], string> = {
  tenant: "projekte",
  folder: "ordner",
  connection: "verbindungen",
  newConnection: "verbindungen",
  credentials: "credentials",
  credential: "credentials",
  confirm: "navigator",
  login: "anmeldedialog",
  settings: "einstellungen",
  import: "import",
  about: "willkommen",
};
