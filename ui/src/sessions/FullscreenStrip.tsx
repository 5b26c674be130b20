import { Minimize2, RefreshCw, Unplug } from "lucide-react";
import { useState } from "react";
import { brand } from "../brand/brand";
import { AppCommands } from "../commands/appCommands";
import { IconButton } from "../components/ui/iconButton";
import { ProtocolIcon } from "../components/ProtocolIcon";
import type { Connection } from "../types/records";

// A thin strip that reveals the bar on hover, so full screen keeps a way out with the mouse.
export function FullscreenStrip({ shown }: { shown: Connection | undefined }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <div
        data-fullscreen-strip
        onPointerEnter={() => setOpen(true)}
        className="absolute inset-x-0 top-0 z-30 h-1"
      />
      {open && (
        <div
          data-native-cutout
          onPointerLeave={() => setOpen(false)}
          className="absolute left-1/2 top-0 z-30 flex h-10 -translate-x-1/2 animate-fade-in items-center gap-2 rounded-b-xl bg-elevated/95 px-3 shadow-pop backdrop-blur-xl"
        >
          {shown && <ProtocolIcon protocol={shown.protocol} />}
          <span className="max-w-[260px] truncate text-[12.5px] font-medium text-fg">
            {shown ? shown.name : brand.name}
          </span>
          <span className="mx-1 h-5 w-px bg-line-strong" />
          {shown && (
            <IconButton
              label="Neu verbinden"
              icon={<RefreshCw className="size-4" />}
              onClick={() => AppCommands.reconnect(shown.id)}
            />
          )}
          <IconButton
            label="Vollbild beenden"
            icon={<Minimize2 className="size-4" />}
            onClick={() => void AppCommands.toggleFullscreen()}
          />
          {shown && (
            <IconButton
              label="Trennen"
              icon={<Unplug className="size-4" />}
              onClick={() => {
                void AppCommands.toggleFullscreen();
                AppCommands.disconnect(shown.id);
              }}
            />
          )}
        </div>
      )}
    </>
  );
}
