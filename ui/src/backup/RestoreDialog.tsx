import { RotateCcw } from "lucide-react";
import { useState } from "react";
import { BackendApi, type BackupSummary } from "../bridge/backendApi";
import { errorText } from "../bridge/errorText";
import { brand } from "../brand/brand";
import { Button } from "../components/ui/button";
import { DialogFrame } from "../components/ui/dialogFrame";
import { Spinner } from "../components/ui/spinner";
import { LocalFilePicker } from "../files/LocalFilePicker";
import { useSessionStore } from "../stores/sessionStore";
import { notify } from "../stores/toastStore";
import { useVaultStore } from "../stores/vaultStore";

export interface RestoreDialogProps {
  onClose: () => void;
  startPath?: string;
  // Called after a successful restore, before onClose.
  onRestored?: () => void;
}

const isBackupName = (name: string) => name.toLowerCase().endsWith(".db");

// The session views send their close commands as they unmount; let that render happen first.
const afterRender = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

function closeAllSessions(): Promise<void> {
  const sessions = useSessionStore.getState();
  for (const connectionId of Object.keys(sessions.sessions)) sessions.close(connectionId);
  return afterRender();
}

function restoredMessage(safetyCopy: string | null): string {
  return safetyCopy
    ? `Wiederhergestellt. Bisherige Daten gesichert unter ${safetyCopy}. Bitte mit dem Master-Passwort der Sicherung entsperren.`
    : "Wiederhergestellt. Bitte mit dem Master-Passwort der Sicherung entsperren.";
}

function SummaryTile({ count, label }: { count: number; label: string }) {
  return (
    <div className="flex flex-col items-center gap-0.5 rounded-lg bg-elevated px-2 py-3">
      <span className="text-[18px] font-semibold tabular-nums text-fg">{count}</span>
      <span className="text-[11.5px] text-fg-muted">{label}</span>
    </div>
  );
}

export function RestoreDialog({ onClose, startPath, onRestored }: RestoreDialogProps) {
  const initialized = useVaultStore((s) => s.initialized);
  const [chosen, setChosen] = useState<{ path: string; summary: BackupSummary } | null>(null);
  const [inspecting, setInspecting] = useState(false);
  const [restoring, setRestoring] = useState(false);

  const inspect = async (path: string) => {
    setInspecting(true);
    try {
      setChosen({ path, summary: await BackendApi.backupInspect(path) });
    } catch (error) {
      notify.error(errorText(error));
    } finally {
      setInspecting(false);
    }
  };

  const restore = async () => {
    if (!chosen || restoring) return;
    setRestoring(true);
    try {
      // Also when the restore then fails: no session may use the old data meanwhile.
      await closeAllSessions();
      const safetyCopy = await BackendApi.backupRestore(chosen.path);
      const vault = useVaultStore.getState();
      vault.setManuallyLocked(true);
      await vault.refresh();
      onRestored?.();
      onClose();
      notify.success(restoredMessage(safetyCopy));
    } catch (error) {
      notify.error(errorText(error));
      setRestoring(false);
    }
  };

  const modified = chosen?.summary.modified;
  return (
    <DialogFrame
      open
      onOpenChange={(open) => open || onClose()}
      width={600}
      icon={<RotateCcw className="size-[18px]" />}
      title="Sicherung wiederherstellen"
      description={`${brand.short}-Sicherung (.db) auswählen.`}
      footer={
        <>
          <Button variant="ghost" onClick={onClose}>
            Abbrechen
          </Button>
          <Button
            variant={initialized ? "danger" : "primary"}
            disabled={!chosen || restoring}
            icon={restoring ? <Spinner /> : undefined}
            onClick={() => void restore()}
          >
            {initialized ? "Aktuelle Daten ersetzen" : "Wiederherstellen"}
          </Button>
        </>
      }
    >
      {chosen ? (
        <div className="flex flex-col gap-3">
          <p className="truncate font-mono text-[12px] text-fg" title={chosen.path}>
            {chosen.path}
          </p>
          <div className="grid grid-cols-4 gap-2">
            <SummaryTile count={chosen.summary.tenants} label="Projekte" />
            <SummaryTile count={chosen.summary.folders} label="Ordner" />
            <SummaryTile count={chosen.summary.connections} label="Verbindungen" />
            <SummaryTile count={chosen.summary.credentials} label="Credentials" />
          </div>
          {modified ? (
            <p className="text-[12px] text-fg-muted">
              Stand: {new Date(modified).toLocaleString("de-DE")}
            </p>
          ) : null}
          {initialized && (
            <p
              role="alert"
              className="rounded-lg bg-danger-soft px-3 py-2 text-[12.5px] text-danger"
            >
              {`Die aktuellen Daten werden ersetzt – vorher legt ${brand.short} automatisch eine Kopie im Datenordner an. Danach mit dem Master-Passwort der Sicherung entsperren; die Desktop-Anmeldung muss in den Einstellungen neu eingeschaltet werden.`}
            </p>
          )}
          <div>
            <Button size="sm" disabled={restoring} onClick={() => setChosen(null)}>
              Andere Datei wählen
            </Button>
          </div>
        </div>
      ) : (
        <LocalFilePicker
          mode="file"
          accept={isBackupName}
          startPath={startPath}
          busy={inspecting}
          emptyText="Keine Sicherungen (.db) in diesem Ordner."
          onPick={(path) => void (inspecting || inspect(path))}
        />
      )}
    </DialogFrame>
  );
}
