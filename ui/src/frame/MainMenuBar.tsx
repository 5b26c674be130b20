import { useMemo } from "react";
import { MenuBar } from "../components/ui/menu";
import { useSessionStore } from "../stores/sessionStore";
import { useUiStore } from "../stores/uiStore";
import { mainMenus } from "./mainMenus";

export function MainMenuBar() {
  const selected = useUiStore((s) => s.selected);
  const selectedHasSession = useSessionStore(
    (s) => selected?.kind === "connection" && s.sessions[selected.id] !== undefined,
  );
  const sessionsOpen = useSessionStore((s) => Object.keys(s.sessions).length > 0);
  const menus = useMemo(
    () => mainMenus({ selected, selectedHasSession, sessionsOpen }),
    [selected, selectedHasSession, sessionsOpen],
  );
  const popups = (open: boolean) => {
    const ui = useUiStore.getState();
    if (open) ui.popupOpened();
    else ui.popupClosed();
  };
  return <MenuBar menus={menus} onOpenChange={popups} />;
}
