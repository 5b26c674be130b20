function isReloadKey(event: KeyboardEvent): boolean {
  if (event.key === "F5") return true;
  return (event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "r";
}

function onKeyDown(event: KeyboardEvent): void {
  if (!isReloadKey(event)) return;
  // The page's own handlers still see the key: the file panes send with F5 and refresh with Ctrl+R.
  event.preventDefault();
}

// A reload would drop every session and the unlocked state without asking, so released builds
// keep F5 and Ctrl+R from reaching the web view. Development builds keep them for hot fixes.
export function installReloadGuard(): () => void {
  window.addEventListener("keydown", onKeyDown, true);
  return () => window.removeEventListener("keydown", onKeyDown, true);
}
