// Geometry shared by the views whose content is a native window laid over the page (remote desktop,
// device web pages): where the view's element is, and which HTML overlays must stay visible over it.

export interface Bounds {
  x: number;
  y: number;
  width: number;
  height: number;
}

// Floating content of the component kit (menus, select lists, tooltips), dialogs, and anything the
// application marks itself.
const OVERLAY_SELECTOR = [
  "[data-radix-popper-content-wrapper]",
  "[role=dialog]",
  "[role=alertdialog]",
  "[data-native-cutout]",
].join(",");

// Room left around an overlay, for its shadow and rounded corners.
const CUTOUT_MARGIN = 14;
const LATE_DELAY_MS = 220;

export function elementBounds(element: Element): Bounds {
  const rect = element.getBoundingClientRect();
  return { x: rect.left, y: rect.top, width: rect.width, height: rect.height };
}

// What the user sees of an element: hidden tabs keep their layout but are invisible, so an overlay
// there (or faded out, or not displayed) must neither cover nor cut a native view.
function isSeen(element: Element): boolean {
  // Visibility inherits, and a child may turn it on again below a hidden parent.
  if (getComputedStyle(element).visibility !== "visible") return false;
  for (let at: Element | null = element; at; at = at.parentElement) {
    const style = getComputedStyle(at);
    if (style.display === "none" || parseFloat(style.opacity) === 0) return false;
  }
  return true;
}

// The overlays over the panel that the user sees, each grown by the margin, clipped to the panel and
// relative to it.
export function overlayCutouts(panel: Bounds): Bounds[] {
  const right = panel.x + panel.width;
  const bottom = panel.y + panel.height;
  const cutouts: Bounds[] = [];
  for (const element of document.querySelectorAll(OVERLAY_SELECTOR)) {
    const rect = element.getBoundingClientRect();
    if (rect.width === 0 || rect.height === 0) continue;
    const left = Math.max(rect.left - CUTOUT_MARGIN, panel.x);
    const top = Math.max(rect.top - CUTOUT_MARGIN, panel.y);
    const clippedRight = Math.min(rect.right + CUTOUT_MARGIN, right);
    const clippedBottom = Math.min(rect.bottom + CUTOUT_MARGIN, bottom);
    if (clippedRight <= left || clippedBottom <= top || !isSeen(element)) continue;
    cutouts.push({
      x: left - panel.x,
      y: top - panel.y,
      width: clippedRight - left,
      height: clippedBottom - top,
    });
  }
  return cutouts;
}

// Calls back on the next frame and once more when opening animations have settled, after every
// change below the body and every window resize. Returns the function that stops watching.
export function watchOverlays(callback: () => void): () => void {
  let frame: number | null = null;
  let late: ReturnType<typeof setTimeout> | null = null;
  const cancel = () => {
    if (frame !== null) cancelAnimationFrame(frame);
    if (late !== null) clearTimeout(late);
    frame = null;
    late = null;
  };
  const trigger = () => {
    cancel();
    frame = requestAnimationFrame(() => {
      frame = null;
      callback();
    });
    late = setTimeout(() => {
      late = null;
      callback();
    }, LATE_DELAY_MS);
  };
  const observer = new MutationObserver(trigger);
  observer.observe(document.body, {
    childList: true,
    subtree: true,
    attributes: true,
    attributeFilter: ["data-state", "style"],
  });
  window.addEventListener("resize", trigger);
  return () => {
    observer.disconnect();
    window.removeEventListener("resize", trigger);
    cancel();
  };
}

export function sameCutouts(a: Bounds[], b: Bounds[]): boolean {
  return (
    a.length === b.length &&
    a.every(
      (cut, i) =>
        cut.x === b[i].x &&
        cut.y === b[i].y &&
        cut.width === b[i].width &&
        cut.height === b[i].height,
    )
  );
}
