import { useUiStore } from "../stores/uiStore";
import { NavigatorFilterBar } from "./NavigatorFilterBar";
import { NavigatorResizeHandle } from "./NavigatorResizeHandle";
import { NavigatorTree } from "./NavigatorTree";

export function Navigator() {
  const width = useUiStore((s) => s.sidebarWidth);
  return (
    <aside
      aria-label="Navigator"
      data-navigator
      style={{ width }}
      className="relative flex shrink-0 flex-col border-r border-line bg-surface"
    >
      <NavigatorFilterBar />
      <NavigatorTree />
      <NavigatorResizeHandle />
    </aside>
  );
}
