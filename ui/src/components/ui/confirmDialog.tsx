import { Info, TriangleAlert } from "lucide-react";
import { useState } from "react";
import { errorText } from "../../bridge/errorText";
import { notify } from "../../stores/toastStore";
import { useUiStore } from "../../stores/uiStore";
import type { ConfirmRecord } from "../../types/dialogs";
import { Button } from "./button";
import { DialogFrame } from "./dialogFrame";

export function ConfirmDialog({ record }: { record: ConfirmRecord }) {
  const closeDialog = useUiStore((s) => s.closeDialog);
  const [running, setRunning] = useState(false);

  // The dialog closes before the action runs, so a failure is reported as a toast.
  const confirm = async () => {
    if (running) return;
    setRunning(true);
    closeDialog();
    try {
      await record.onConfirm();
    } catch (error) {
      notify.error(errorText(error));
    } finally {
      setRunning(false);
    }
  };

  return (
    <DialogFrame
      open
      onOpenChange={(open) => open || closeDialog()}
      width={440}
      icon={
        record.danger ? <TriangleAlert className="size-[18px]" /> : <Info className="size-[18px]" />
      }
      title={record.title}
      description={record.message}
      footer={
        <>
          <Button variant="ghost" onClick={closeDialog}>
            Abbrechen
          </Button>
          <Button
            variant={record.danger ? "danger" : "primary"}
            disabled={running}
            data-autofocus
            onClick={confirm}
          >
            {record.confirmLabel}
          </Button>
        </>
      }
    />
  );
}
