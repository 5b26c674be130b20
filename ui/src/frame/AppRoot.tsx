import { Info } from "lucide-react";
import { brand } from "../brand/brand";
import { Button } from "../components/ui/button";
import { ConfirmDialog } from "../components/ui/confirmDialog";
import { useUiStore } from "../stores/uiStore";
import { AboutDialog } from "../views/AboutDialog";

// Interim root of the main window until the application frame takes its place.
export function AppRoot() {
  const dialog = useUiStore((s) => s.dialog);
  const openDialog = useUiStore((s) => s.openDialog);
  return (
    <div className="flex h-full flex-col items-center justify-center gap-4">
      <h1 className="text-[20px] font-semibold tracking-tight">
        {brand.short} <span className="font-normal text-fg-muted">{brand.suffix}</span>
      </h1>
      <Button icon={<Info className="size-4" />} onClick={() => openDialog({ type: "about" })}>
        {`Über ${brand.name}`}
      </Button>
      {dialog?.type === "about" && <AboutDialog />}
      {dialog?.type === "confirm" && <ConfirmDialog record={dialog} />}
    </div>
  );
}
