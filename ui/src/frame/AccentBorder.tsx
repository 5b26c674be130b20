import { useEffect, useState } from "react";
import { invokeCommand } from "../bridge/invokeCommand";
import { isDesktopApp } from "../bridge/shell";
import { useUiStore } from "../stores/uiStore";
import { windowControls } from "../bridge/windowControls";

// A failed query counts as no colour.
const queryAccent = () => invokeCommand<string | null>("window_accent_border").catch(() => null);

export function AccentBorder() {
  const fullscreen = useUiStore((s) => s.fullscreen);
  const [colour, setColour] = useState<string | null>(null);
  const [focused, setFocused] = useState(() => document.hasFocus());
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    if (!isDesktopApp) return;
    const refresh = () => void queryAccent().then(setColour);
    const focus = () => {
      setFocused(true);
      refresh();
    };
    const blur = () => setFocused(false);
    const resize = () => void windowControls.isMaximized().then(setMaximized);
    refresh();
    resize();
    window.addEventListener("focus", focus);
    window.addEventListener("blur", blur);
    window.addEventListener("resize", resize);
    return () => {
      window.removeEventListener("focus", focus);
      window.removeEventListener("blur", blur);
      window.removeEventListener("resize", resize);
    };
  }, []);
  if (!colour || !focused || maximized || fullscreen) return null;
  return (
    <div
      aria-hidden="true"
      className="pointer-events-none fixed inset-x-0 top-0 z-[100] h-px"
      style={{ background: colour }}
    />
  );
}
