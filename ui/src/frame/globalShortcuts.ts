import { AppCommands } from "../commands/appCommands";
import { useUiStore } from "../stores/uiStore";
import { isEditableTarget, isRemoteInputTarget } from "../keyboard/editableTarget";
import { keyboardClaimed } from "../keyboard/keyboardClaim";

interface Shortcut {
  matches: (event: KeyboardEvent, key: string, ctrl: boolean) => boolean;
  // Taken even when the focus is in a terminal or a remote screen.
  remote?: boolean;
  run: (event: KeyboardEvent) => void;
}

const ui = () => useUiStore.getState();
const selectedConnection = () => {
  const selected = ui().selected;
  return selected?.kind === "connection" ? selected.id : null;
};

// In the order they are tested; the first match wins.
const shortcuts: Shortcut[] = [
  {
    matches: (_, key, ctrl) => ctrl && key === "k",
    remote: true,
    run: () => ui().setPaletteOpen(true),
  },
  {
    matches: (_, key, ctrl) => ctrl && key === "tab",
    remote: true,
    run: (e) => AppCommands.switchSession(e.shiftKey ? -1 : 1),
  },
  {
    matches: (e, key, ctrl) => ctrl && e.shiftKey && key === "n",
    run: () => AppCommands.newFolder(),
  },
  { matches: (_, key, ctrl) => ctrl && key === "n", run: () => AppCommands.newConnection() },
  { matches: (_, key, ctrl) => ctrl && key === "b", run: AppCommands.toggleSidebar },
  { matches: (_, key, ctrl) => ctrl && key === "l", run: () => void AppCommands.lockVault() },
  {
    matches: (_, key, ctrl) => ctrl && key === ",",
    run: () => ui().openDialog({ type: "settings" }),
  },
  {
    // Consumed even without a selected connection, so the web view never sees it.
    matches: (e, key, ctrl) => ctrl && e.shiftKey && key === "w",
    run: () => {
      const id = selectedConnection();
      if (id) AppCommands.disconnect(id);
    },
  },
  {
    matches: (e, key, ctrl) =>
      ctrl && key === "d" && selectedConnection() !== null && !isEditableTarget(e.target),
    run: () => void AppCommands.duplicate(selectedConnection() ?? ""),
  },
  {
    matches: (_, key) => key === "f11",
    remote: true,
    run: () => void AppCommands.toggleFullscreen(),
  },
];

// Questions that are no dialog record (the host-key question, the transfer conflict) are modal all
// the same: while any dialog is on the page, the keys belong to it.
const dialogShown = () => document.querySelector('[role="dialog"], [role="alertdialog"]') !== null;

// WebKitGTK reports Shift+Tab as "Unidentified" (GTK's ISO_Left_Tab) with the code "Tab".
function keyName(event: KeyboardEvent): string {
  return event.code === "Tab" ? "tab" : event.key.toLowerCase();
}

function onKeyDown(event: KeyboardEvent): void {
  const { dialog, paletteOpen } = ui();
  if (dialog || paletteOpen || keyboardClaimed() || dialogShown()) return;
  const key = keyName(event);
  const ctrl = event.ctrlKey || event.metaKey;
  const remote = isRemoteInputTarget(event.target);
  const shortcut = shortcuts.find((s) => (!remote || s.remote) && s.matches(event, key, ctrl));
  if (!shortcut) return;
  // A key the frame takes is not also sent to the session that has the focus.
  event.preventDefault();
  event.stopPropagation();
  shortcut.run(event);
}

// The application's keys, taken in the capture phase before any view sees them. Returns the
// function that removes them.
export function installGlobalShortcuts(): () => void {
  window.addEventListener("keydown", onKeyDown, true);
  return () => window.removeEventListener("keydown", onKeyDown, true);
}
