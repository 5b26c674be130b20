import { CircleHelp, Search } from "lucide-react";
import type { MouseEvent } from "react";
import { brand } from "../brand/brand";
import { IconButton } from "../components/ui/iconButton";
import { Kbd } from "../components/ui/kbd";
import { contextHelpTopic } from "../help/contextHelpTopic";
import { showHelp } from "../help/helpStore";
import { useUiStore } from "../stores/uiStore";
import { MainMenuBar } from "./MainMenuBar";
import { WindowButtons } from "./WindowButtons";
import { windowControls } from "../bridge/windowControls";

// Only presses on the bar itself move the window; buttons and menus keep their clicks. The second
// press of a double click maximises or restores it, as a system title bar does (in a run of quick
// clicks, each second one).
function dragWindow(event: MouseEvent) {
  if (event.button !== 0 || event.target !== event.currentTarget) return;
  if (event.detail > 0 && event.detail % 2 === 0) void windowControls.toggleMaximize();
  else void windowControls.startDragging();
}

export function TitleBar({ unlocked }: { unlocked: boolean }) {
  const brandArea = (
    <div
      data-drag-region
      onMouseDown={dragWindow}
      className="flex shrink-0 items-center gap-2 pl-3 pr-2"
    >
      <img src={brand.icon} alt="" draggable={false} className="pointer-events-none size-5" />
      <span className="pointer-events-none whitespace-nowrap text-[13px] font-semibold text-fg">
        {brand.short} <span className="font-normal text-fg-muted">{brand.suffix}</span>
      </span>
    </div>
  );
  return (
    <header
      data-drag-region
      onMouseDown={dragWindow}
      className="flex h-10 shrink-0 items-stretch border-b border-line bg-surface"
    >
      {brandArea}
      {unlocked ? (
        <>
          <div className="flex items-center">
            <MainMenuBar />
          </div>
          <div
            data-drag-region
            onMouseDown={dragWindow}
            className="flex min-w-0 flex-1 items-center justify-center px-3"
          >
            <button
              type="button"
              onClick={() => useUiStore.getState().setPaletteOpen(true)}
              className="flex h-7 w-[min(420px,40vw)] items-center gap-2 rounded-lg bg-app/70 px-2.5 text-[12.5px] text-fg-subtle shadow-[inset_0_0_0_1px_var(--color-line)] hover:text-fg-muted"
            >
              <Search aria-hidden="true" className="size-3.5" />
              <span className="flex-1 truncate text-left">Verbindung suchen oder Befehl…</span>
              <Kbd>Strg K</Kbd>
            </button>
          </div>
        </>
      ) : (
        <div data-drag-region onMouseDown={dragWindow} className="flex-1" />
      )}
      <div className="flex items-center px-1">
        <IconButton
          label="Hilfe (F1)"
          icon={<CircleHelp className="size-4" />}
          onClick={() => showHelp(contextHelpTopic())}
        />
      </div>
      <WindowButtons />
    </header>
  );
}
