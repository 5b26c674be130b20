import { useEffect, useRef } from "react";

// What takes the keys typed on a session's tab: the terminal, the active file pane, the picture, the
// page. `typeahead` gets what was typed on the tab before the target could take it; a view without it
// has nothing that such keys could mean and drops them.
export interface KeyboardTarget {
  take: () => void;
  typeahead?: (text: string) => void;
}

// The targets that take input now, by connection id.
const takers = new Map<string, () => void>();

// What was typed on a session's tab while its target could not take input yet. `stop` ends the
// collecting and tells whether the tab still has the keyboard.
interface Typeahead {
  host: HTMLElement;
  text: string;
  stop: () => boolean;
}
const typeaheads = new Map<string, Typeahead>();

// The terminal's input for a key typed without a shortcut modifier; null for any other key.
function typedText(event: KeyboardEvent): string | null {
  if (event.ctrlKey || event.altKey || event.metaKey || event.isComposing) return null;
  if (event.key === "Enter") return "\r";
  if (event.key === "Backspace") return "\x7f";
  if (event.key === "Tab") return "\t";
  return [...event.key].length === 1 ? event.key : null;
}

function collectTypeahead(connectionId: string, host: HTMLElement): void {
  typeaheads.get(connectionId)?.stop();
  const typeahead: Typeahead = { host, text: "", stop: () => false };
  const onKey = (event: KeyboardEvent) => {
    const text = typedText(event);
    if (text === null) return;
    event.preventDefault();
    typeahead.text += text;
  };
  const stop = () => {
    host.removeEventListener("keydown", onKey);
    host.removeEventListener("focusout", stop);
  };
  host.addEventListener("keydown", onKey);
  // Keys typed once the user has moved on are not the session's.
  host.addEventListener("focusout", stop);
  typeahead.stop = () => {
    stop();
    return document.activeElement === host;
  };
  typeaheads.set(connectionId, typeahead);
}

// The view's target takes the keyboard whenever its tab is shown and the target can take input, and
// when it becomes able to while its tab holds the keyboard for it; a terminal then also gets what
// was typed on its tab before, as a terminal gets what is typed ahead of its program.
export function useSessionFocus(
  connectionId: string,
  target: KeyboardTarget,
  ready: boolean,
  visible: boolean,
): void {
  const latest = useRef(target);
  latest.current = target;
  useEffect(() => {
    if (!ready) return;
    const take = () => latest.current.take();
    takers.set(connectionId, take);
    const early = typeaheads.get(connectionId);
    if (early) {
      typeaheads.delete(connectionId);
      if (early.stop()) take();
      // A host gone meanwhile belonged to an earlier session of the connection.
      if (early.text && early.host.isConnected) latest.current.typeahead?.(early.text);
    }
    return () => {
      if (takers.get(connectionId) === take) takers.delete(connectionId);
    };
  }, [connectionId, ready]);
  useEffect(() => {
    if (!ready || !visible) return;
    const frame = requestAnimationFrame(() => latest.current.take());
    return () => cancelAnimationFrame(frame);
  }, [ready, visible]);
}

// Gives the keyboard at once to the shown session of the connection: to its target when that takes
// input, else to the session's tab, which keeps the keys until the target can take them, so that keys
// typed meanwhile reach no other tab.
export function focusShownSession(connectionId: string): void {
  const take = takers.get(connectionId);
  if (take) {
    take();
    return;
  }
  const host = [...document.querySelectorAll<HTMLElement>("[data-session-host]")].find(
    (element) => element.dataset.sessionHost === connectionId,
  );
  if (!host) return;
  host.focus({ preventScroll: true });
  if (document.activeElement === host) collectTypeahead(connectionId, host);
}
