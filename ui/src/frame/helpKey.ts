import { contextHelpTopic } from "../help/contextHelpTopic";
import { showHelp, useHelpStore } from "../help/helpStore";

function onKeyDown(event: KeyboardEvent): void {
  if (event.key !== "F1") return;
  event.preventDefault();
  event.stopPropagation();
  const help = useHelpStore.getState();
  if (help.open) help.close();
  else showHelp(contextHelpTopic());
}

// F1 works everywhere: while locked, in dialogs and in terminals.
export function installHelpKey(): () => void {
  window.addEventListener("keydown", onKeyDown, true);
  return () => window.removeEventListener("keydown", onKeyDown, true);
}
