import { TriangleAlert } from "lucide-react";
import { Button } from "../../components/ui/button";
import { DialogFrame } from "../../components/ui/dialogFrame";
import type { ConflictPolicy } from "./transferRecords";

export interface ConflictDialogProps {
  names: string[];
  onAnswer: (policy: ConflictPolicy | null) => void;
}

export function conflictDescription(names: string[]): string {
  if (names.length === 1) return `„${names[0]}“ existiert im Zielordner bereits.`;
  return `${names.length} Elemente existieren im Zielordner bereits (z. B. „${names[0]}“).`;
}

// Asks what to do with files that already exist; closing the dialog is "Abbrechen".
export function ConflictDialog({ names, onAnswer }: ConflictDialogProps) {
  return (
    <DialogFrame
      open
      onOpenChange={(open) => open || onAnswer(null)}
      width={460}
      icon={<TriangleAlert className="size-[18px]" />}
      title="Dateien bereits vorhanden"
      description={conflictDescription(names)}
      footer={
        <>
          <Button variant="ghost" onClick={() => onAnswer(null)}>
            Abbrechen
          </Button>
          <Button onClick={() => onAnswer("skip")}>Überspringen</Button>
          <Button onClick={() => onAnswer("rename")}>Beide behalten</Button>
          <Button variant="primary" data-autofocus onClick={() => onAnswer("overwrite")}>
            Ersetzen
          </Button>
        </>
      }
    />
  );
}
