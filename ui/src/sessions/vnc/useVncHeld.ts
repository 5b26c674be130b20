import { useEffect, useState } from "react";
import type { VncLink } from "./vncLink";
import { VncHeld } from "./vncHeld";

// The keys and buttons the server holds as pressed, let go on the server whenever the keyboard or the
// pointer leaves the view, since their releases will go elsewhere: the view hidden (a hidden canvas
// may keep the focus without getting its keys), another window taking the keyboard (Alt+Tab), and,
// through releaseHeld, the canvas losing the focus.
export function useVncHeld(link: VncLink, visible: boolean) {
  const [held] = useState(() => new VncHeld());
  const releaseHeld = () => link.send(held.releaseAll());

  useEffect(() => {
    if (!visible) releaseHeld();
  }, [visible]);

  useEffect(() => {
    window.addEventListener("blur", releaseHeld);
    return () => window.removeEventListener("blur", releaseHeld);
  }, []);

  return { held, releaseHeld };
}
