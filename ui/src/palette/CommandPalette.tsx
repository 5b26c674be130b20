import { Dialog } from "radix-ui";
import { useEffect, useState } from "react";
import { flushSync } from "react-dom";
import { useShallow } from "zustand/react/shallow";
import { afterPaint } from "../lib/afterPaint";
import { focusShownSession } from "../sessions/useSessionFocus";
import { useSessionStore } from "../stores/sessionStore";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import {
  paletteIndexFor,
  type PaletteAction,
  type PaletteItem,
  type PaletteSources,
} from "./paletteItems";
import { PalettePanel } from "./PalettePanel";
import { runPaletteAction } from "./runPaletteAction";

// The items are prepared once the tree has been painted, so that neither the tree load nor the
// first opening of the palette pays for a large inventory.
function usePreparedItems(sources: PaletteSources): void {
  useEffect(() => afterPaint(() => paletteIndexFor(sources)), [sources]);
}

// The connection whose session an action shows, when it shows one.
function shownConnection(action: PaletteAction): string | null {
  const id =
    action.type === "connect"
      ? action.connectionId
      : action.type === "activate" && action.ref.kind === "connection"
        ? action.ref.id
        : null;
  return id && useSessionStore.getState().sessions[id] ? id : null;
}

export function CommandPalette() {
  const open = useUiStore((s) => s.paletteOpen);
  const setPaletteOpen = useUiStore((s) => s.setPaletteOpen);
  const sources = useTreeStore(
    useShallow(({ tenants, folders, connections }) => ({ tenants, folders, connections })),
  );
  usePreparedItems(sources);
  // Kept after an item ran, so the next opening shows the same query again.
  const [query, setQuery] = useState("");

  const dismiss = () => {
    setPaletteOpen(false);
    setQuery("");
  };
  // The palette is gone and what the item shows is on screen before the next key is handled, and
  // a session it showed has the keyboard by then: keys typed right after Enter go to that session.
  // True when the keyboard went to a session.
  const run = (item: PaletteItem): boolean => {
    flushSync(() => {
      setPaletteOpen(false);
      runPaletteAction(item.action);
    });
    const shown = shownConnection(item.action);
    if (shown) focusShownSession(shown);
    return shown !== null;
  };

  return (
    <Dialog.Root open={open} onOpenChange={(o) => (o ? setPaletteOpen(true) : dismiss())}>
      {open && (
        <PalettePanel sources={sources} query={query} onQueryChange={setQuery} onRun={run} />
      )}
    </Dialog.Root>
  );
}
