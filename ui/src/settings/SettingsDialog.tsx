import { Settings } from "lucide-react";
import { DialogFrame } from "../components/ui/dialogFrame";
import { useUiStore } from "../stores/uiStore";
import { AutoLockSection } from "./AutoLockSection";
import { BackupSection } from "./BackupSection";
import { ChangePasswordSection } from "./ChangePasswordSection";
import { SettingsSection } from "./SettingsSection";
import { DesktopLoginSection } from "./DesktopLoginSection";
import { WebSection } from "./WebSection";

// A frame over self-contained sections, each applying its change at once: nothing to save.
export function SettingsDialog() {
  const closeDialog = useUiStore((s) => s.closeDialog);
  return (
    <DialogFrame
      open
      onOpenChange={(open) => open || closeDialog()}
      width={560}
      icon={<Settings className="size-[18px]" />}
      title="Einstellungen"
    >
      <div className="flex flex-col gap-6">
        <SettingsSection
          heading="Desktop-Anmeldung"
          help="Öffnet den Tresor beim Start ohne Master-Passwort – nur für Ihr Benutzerkonto auf diesem PC. Nur auf persönlichen, verschlüsselten Rechnern empfohlen."
          topic="windows-anmeldung"
        >
          <DesktopLoginSection />
        </SettingsSection>
        <SettingsSection
          heading="Automatisch sperren"
          help="Sperrt den Tresor nach der gewählten Zeit ohne Eingabe – aber nie, solange eine Sitzung offen ist. Mit Desktop-Anmeldung ohne Wirkung."
          topic="auto-sperre"
        >
          <AutoLockSection />
        </SettingsSection>
        <SettingsSection
          heading="Web-Verbindungen"
          help="Im Standardbrowser stehen Ihr Passwortmanager und seine gespeicherten Anmeldungen zur Verfügung. Einzelne Verbindungen können unter „Öffnen in“ abweichen."
          topic="web"
        >
          <WebSection />
        </SettingsSection>
        <SettingsSection
          heading="Datensicherung & Übertragung"
          help="Sicherung aller Daten (Passwörter bleiben verschlüsselt) – auch zum Übertragen auf einen anderen Rechner. Olvande sichert nicht automatisch."
          topic="sicherung"
        >
          <BackupSection />
        </SettingsSection>
        <SettingsSection
          heading="Master-Passwort ändern"
          help="Neues Master-Passwort festlegen. Die gespeicherten Zugangsdaten bleiben erhalten; ältere Sicherungen brauchen weiter das alte Passwort."
          topic="master-passwort-aendern"
        >
          <ChangePasswordSection />
        </SettingsSection>
      </div>
    </DialogFrame>
  );
}
