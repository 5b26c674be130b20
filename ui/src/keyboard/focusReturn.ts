import { useUiStore } from "../stores/uiStore";

const openDialogs = () => [...document.querySelectorAll('[role="dialog"], [role="alertdialog"]')];

// Where the keyboard focus goes when a dialog or the palette has closed: back to the element
// that opened it while that still exists and can take the focus, else to the navigator's
// selected row. An opener inside the navigator's list also means the selected row, since the
// dialog may have changed the selection.
export function returnFocus(opener: Element | null): void {
  const usable = opener instanceof HTMLElement && opener.isConnected && opener !== document.body;
  const dialogs = openDialogs();
  if (dialogs.length > 0) {
    // Another dialog took over, or this one lay above another: the open one keeps the focus.
    if (usable && dialogs.some((dialog) => dialog.contains(opener))) opener.focus();
    return;
  }
  if (usable && !opener.closest('[role="tree"]')) {
    opener.focus({ preventScroll: true });
    if (document.activeElement === opener) return;
  }
  useUiStore.getState().focusNavigator();
}
