import { Dialog } from "radix-ui";
import { useEffect, useState } from "react";
import { useShallow } from "zustand/react/shallow";
import { afterPaint } from "../lib/afterPaint";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import { paletteIndexFor, type PaletteItem, type PaletteSources } from "./paletteItems";
import { PalettePanel } from "./PalettePanel";
import { runPaletteAction } from "./runPaletteAction";

// The items are prepared once the tree has been painted, so that neither the tree load nor the
// first opening of the palette pays for a large inventory.
function usePreparedItems(sources: PaletteSources): void {
  useEffect(() => afterPaint(() => paletteIndexFor(sources)), [sources]);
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
  const run = (item: PaletteItem) => {
    setPaletteOpen(false);
    runPaletteAction(item.action);
  };

  return (
    <Dialog.Root open={open} onOpenChange={(o) => (o ? setPaletteOpen(true) : dismiss())}>
      {open && (
        <PalettePanel sources={sources} query={query} onQueryChange={setQuery} onRun={run} />
      )}
    </Dialog.Root>
  );
}
