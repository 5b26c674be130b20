import { DatabaseBackup, FolderOpen, Upload } from "lucide-react";
import { useState } from "react";
import { RestoreDialog } from "../backup/RestoreDialog";
import { BackendApi } from "../bridge/backendApi";
import { errorText } from "../bridge/errorText";
import { brand } from "../brand/brand";
import { Button } from "../components/ui/button";
import { DialogFrame } from "../components/ui/dialogFrame";
import { Spinner } from "../components/ui/spinner";
import { LocalFilePicker } from "../files/LocalFilePicker";
import { notify } from "../stores/toastStore";
import { useUiStore } from "../stores/uiStore";
import { readBackupDir, writeBackupDir } from "./backupDir";

export function BackupSection() {
  const [dir, setDir] = useState(readBackupDir);
  const [choosing, setChoosing] = useState(false);
  const [restoring, setRestoring] = useState(false);
  const [creating, setCreating] = useState(false);

  const create = async () => {
    setCreating(true);
    try {
      const path = await BackendApi.backupCreate(dir || null);
      notify.success(`Sicherung erstellt: ${path}`);
    } catch (error) {
      notify.error(errorText(error));
    } finally {
      setCreating(false);
    }
  };

  return (
    <div className="flex flex-col gap-3">
      <p className="text-[12.5px] text-fg-muted">
        Sichert alle Projekte, Verbindungen und Credentials. Passwörter bleiben mit dem
        Master-Passwort verschlüsselt. Mit „Wiederherstellen“ lässt sich der Datenbestand auch auf
        einen anderen Rechner übertragen.
      </p>
      <div className="flex items-center gap-2">
        <FolderOpen className="size-4 shrink-0 text-fg-subtle" />
        {dir ? (
          <span className="min-w-0 flex-1 truncate font-mono text-[12px] text-fg" title={dir}>
            {dir}
          </span>
        ) : (
          <span className="min-w-0 flex-1 truncate text-[12.5px] text-fg-muted">
            {`Dokumente/${brand.short}-Sicherungen (Standard)`}
          </span>
        )}
        <Button size="sm" onClick={() => setChoosing(true)}>
          Ändern…
        </Button>
      </div>
      <div className="flex gap-2">
        <Button
          variant="primary"
          disabled={creating}
          icon={creating ? <Spinner /> : <DatabaseBackup className="size-4" />}
          onClick={() => void create()}
        >
          Sicherung jetzt erstellen
        </Button>
        <Button icon={<Upload className="size-4" />} onClick={() => setRestoring(true)}>
          Wiederherstellen…
        </Button>
      </div>
      {choosing && (
        <DialogFrame
          open
          onOpenChange={setChoosing}
          width={560}
          title="Sicherungsordner wählen"
          description="Z. B. ein Netzlaufwerk oder ein OneDrive-Ordner."
        >
          <LocalFilePicker
            mode="folder"
            startPath={dir || undefined}
            onPick={(path) => {
              setDir(path);
              writeBackupDir(path);
              setChoosing(false);
            }}
          />
        </DialogFrame>
      )}
      {restoring && (
        <RestoreDialog
          startPath={dir || undefined}
          onClose={() => setRestoring(false)}
          // The settings go too, so the unlock lands on the restored inventory.
          onRestored={() => useUiStore.getState().closeDialog()}
        />
      )}
    </div>
  );
}
