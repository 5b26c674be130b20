import { ClipboardPaste, Expand, Keyboard, Shrink } from "lucide-react";
import { useRef, useState } from "react";
import { Button } from "../../components/ui/button";
import { settingValue } from "../../lib/settingsSchema";
import type { SessionViewProps } from "../sessionViewProps";
import { useVncConnect } from "./useVncConnect";
import { useVncFrames } from "./useVncFrames";
import { useVncHeld } from "./useVncHeld";
import { useSessionFocus } from "../useSessionFocus";
import { useVncInput } from "./useVncInput";
import { focusCanvas, useVncLink } from "./vncLink";

// The canvas of one VNC session with its toolbar, over the hooks that connect it, draw its frames,
// hold its keys and send its input.
export default function VncView({ session, connection, visible }: SessionViewProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const viewOnly = settingValue(connection.settings, "vnc", "viewOnly") === true;
  const [fit, setFit] = useState(() => settingValue(connection.settings, "vnc", "scale") !== false);
  const link = useVncLink();
  const frames = useVncFrames();
  const { held, releaseHeld } = useVncHeld(link, visible);
  useVncConnect({
    sessionKey: session.id,
    connection,
    canvasRef,
    link,
    openDrawing: frames.open,
    held,
  });
  const input = useVncInput({
    canvasRef,
    link,
    held,
    sizeRef: frames.sizeRef,
    viewOnly,
  });
  useSessionFocus(
    connection.id,
    { take: () => focusCanvas(canvasRef.current) },
    session.state === "connected",
    visible,
  );
  const size = frames.size;

  // The scroller is the panel; the toolbar stays at the panel's corner while a large screen scrolls.
  return (
    <div className="relative flex min-h-0 flex-1 flex-col bg-black">
      <div className="flex min-h-0 min-w-0 flex-1 overflow-auto">
        <canvas
          ref={canvasRef}
          tabIndex={0}
          data-remote-input
          className={
            (fit
              ? "h-full min-h-0 w-full min-w-0 object-contain "
              : "m-auto max-w-none shrink-0 ") +
            (viewOnly ? "cursor-default" : "cursor-crosshair") +
            " outline-none"
          }
          {...input.canvas}
          onContextMenu={(event) => event.preventDefault()}
          onBlur={releaseHeld}
        />
      </div>
      {size && (
        <div
          data-native-cutout
          className="absolute right-2 top-2 flex items-center gap-1 rounded-lg bg-overlay/90 p-1 opacity-40 transition-opacity hover:opacity-100"
        >
          <span className="px-2 text-[12px] tabular-nums text-fg-muted">{`${size.width}×${size.height}`}</span>
          {!viewOnly && (
            <>
              <Button
                size="sm"
                variant="ghost"
                icon={<Keyboard size={14} />}
                onClick={input.sendCtrlAltDel}
              >
                Strg+Alt+Entf senden
              </Button>
              <Button
                size="sm"
                variant="ghost"
                icon={<ClipboardPaste size={14} />}
                onClick={() => void input.sendClipboard()}
              >
                Lokale Zwischenablage senden
              </Button>
            </>
          )}
          <Button
            size="sm"
            variant="ghost"
            icon={fit ? <Expand size={14} /> : <Shrink size={14} />}
            onClick={() => setFit((on) => !on)}
          >
            {fit ? "Originalgröße" : "An Fenster anpassen"}
          </Button>
        </div>
      )}
    </div>
  );
}
