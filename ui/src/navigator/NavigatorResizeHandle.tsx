import type { PointerEvent } from "react";
import { useUiStore } from "../stores/uiStore";

// Widths are clamped by the store; the handle only reports how far the pointer moved.
export function NavigatorResizeHandle() {
  const press = (event: PointerEvent) => {
    if (event.button !== 0) return;
    event.preventDefault();
    const startX = event.clientX;
    const startWidth = useUiStore.getState().sidebarWidth;
    const move = (e: globalThis.PointerEvent) =>
      useUiStore.getState().setSidebarWidth(startWidth + e.clientX - startX);
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      document.body.style.cursor = "";
    };
    document.body.style.cursor = "col-resize";
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };
  return (
    <div
      role="separator"
      aria-orientation="vertical"
      onPointerDown={press}
      className="absolute inset-y-0 -right-[3px] z-10 w-1.5 cursor-col-resize hover:bg-accent/40"
    />
  );
}
