import { brand } from "../brand/brand";
import { DialogFrame } from "../components/ui/dialogFrame";
import { copyrightLine, versionLine } from "../lib/buildInfo";
import { useUiStore } from "../stores/uiStore";

export function AboutDialog() {
  const closeDialog = useUiStore((s) => s.closeDialog);
  return (
    <DialogFrame
      open
      onOpenChange={(open) => open || closeDialog()}
      width={460}
      title={`Über ${brand.name}`}
    >
      <div className="flex flex-col items-center gap-3 pb-2 text-center">
        <img src={brand.logo} alt={brand.name} draggable={false} className="w-[300px]" />
        <p className="text-[12.5px] text-fg-muted">{versionLine()}</p>
        <p className="text-[12px] text-fg-subtle">{copyrightLine(brand.copyright)}</p>
        <p className="max-w-[340px] text-[13px] text-fg">
          Fernwartung mit SSH, SFTP, Remotedesktop, VNC, Telnet, seriellen Verbindungen und
          Web-Oberflächen.
        </p>
      </div>
    </DialogFrame>
  );
}
