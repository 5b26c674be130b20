// A window that takes the whole keyboard while it is shown holds a claim: its own key handler runs
// on the window before any view, and the frame's shortcuts yield to it. The claim is tied to the
// window's mount, never to a store flag, so a state without a shown window silences nothing.
const claims = new Set<object>();

export function claimKeyboard(onKeyDown: (event: KeyboardEvent) => void): () => void {
  const claim = {};
  claims.add(claim);
  window.addEventListener("keydown", onKeyDown, true);
  return () => {
    claims.delete(claim);
    window.removeEventListener("keydown", onKeyDown, true);
  };
}

export function keyboardClaimed(): boolean {
  return claims.size > 0;
}
