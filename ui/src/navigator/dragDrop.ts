import { useEffect, useRef, type RefObject } from "react";

// In-page drag and drop with pointer events: WebKitGTK's native drag would hand the drag to the
// desktop, and the navigator must keep working above native session windows.

interface DropTarget {
  accepts: (payload: unknown) => boolean;
  drop: (payload: unknown) => void;
}

const dropTargets = new Map<Element, DropTarget>();
const dragThreshold = 5;

function acceptingTarget(x: number, y: number, payload: unknown): Element | null {
  for (let el = document.elementFromPoint(x, y); el; el = el.parentElement) {
    if (dropTargets.get(el)?.accepts(payload)) return el;
  }
  return null;
}

// The click that follows a drop must not select whatever lies under the pointer.
function swallowNextClick() {
  const swallow = (event: MouseEvent) => {
    event.stopPropagation();
    event.preventDefault();
  };
  window.addEventListener("click", swallow, { capture: true, once: true });
  setTimeout(() => window.removeEventListener("click", swallow, { capture: true }), 0);
}

export interface DragStart {
  button: number;
  clientX: number;
  clientY: number;
}

// Starts watching a primary-button press; the drag begins once the pointer has moved 5 px.
// A getter that answers null cancels it.
export function startDrag(press: DragStart, payload: () => unknown, label: () => string): void {
  if (press.button !== 0) return;
  let dragging: { payload: unknown; ghost: HTMLElement } | null = null;
  let over: Element | null = null;

  const setOver = (target: Element | null) => {
    if (target === over) return;
    over?.removeAttribute("data-drop-over");
    target?.setAttribute("data-drop-over", "");
    over = target;
  };
  const finish = () => {
    window.removeEventListener("pointermove", move, true);
    window.removeEventListener("pointerup", up, true);
    window.removeEventListener("keydown", key, true);
    setOver(null);
    if (!dragging) return;
    dragging.ghost.remove();
    document.body.style.cursor = "";
    dragging = null;
  };
  const move = (event: PointerEvent) => {
    if (!dragging) {
      const distance = Math.hypot(event.clientX - press.clientX, event.clientY - press.clientY);
      if (distance < dragThreshold) return;
      const value = payload();
      if (value === null || value === undefined) return finish();
      const ghost = document.createElement("div");
      ghost.textContent = label();
      ghost.className =
        "pointer-events-none fixed z-[90] rounded-md bg-elevated px-2 py-1 text-[12px] text-fg shadow-pop";
      document.body.append(ghost);
      document.body.style.cursor = "grabbing";
      dragging = { payload: value, ghost };
    }
    dragging.ghost.style.left = `${event.clientX + 14}px`;
    dragging.ghost.style.top = `${event.clientY + 12}px`;
    setOver(acceptingTarget(event.clientX, event.clientY, dragging.payload));
  };
  const up = (event: PointerEvent) => {
    if (!dragging) return finish();
    const { payload: value } = dragging;
    const target = acceptingTarget(event.clientX, event.clientY, value);
    swallowNextClick();
    finish();
    if (target) dropTargets.get(target)?.drop(value);
  };
  const key = (event: KeyboardEvent) => {
    if (event.key !== "Escape" || !dragging) return;
    event.preventDefault();
    event.stopPropagation();
    finish();
  };
  window.addEventListener("pointermove", move, true);
  window.addEventListener("pointerup", up, true);
  window.addEventListener("keydown", key, true);
}

// Registers the element as a drop target for as long as the component is mounted.
export function useDropTarget<T extends Element>(
  ref: RefObject<T | null>,
  accepts: (payload: unknown) => boolean,
  drop: (payload: unknown) => void,
  enabled = true,
): void {
  const latest = useRef<DropTarget>({ accepts, drop });
  latest.current = { accepts, drop };
  useEffect(() => {
    const el = ref.current;
    if (!el || !enabled) return;
    dropTargets.set(el, {
      accepts: (p) => latest.current.accepts(p),
      drop: (p) => latest.current.drop(p),
    });
    return () => {
      dropTargets.delete(el);
    };
  }, [ref, enabled]);
}
