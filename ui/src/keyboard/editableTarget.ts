export function isEditableTarget(target: EventTarget | null): boolean {
  if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement) return true;
  return (
    target instanceof HTMLElement &&
    (target.isContentEditable ||
      target.closest('[contenteditable]:not([contenteditable="false"])') !== null)
  );
}

// Inside a terminal or a remote screen the keys belong to the remote side.
export function isRemoteInputTarget(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest(".xterm, [data-remote-input]") !== null;
}
