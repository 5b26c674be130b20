import { shell } from "./shell";

// Window operations of the desktop shell. Outside it they do nothing, and a failing operation
// changes nothing the user could act on, so failures are dropped.
async function run<T>(op: (w: NonNullable<typeof shell>["window"]) => Promise<T>, fallback: T) {
  if (!shell) return fallback;
  try {
    return await op(shell.window);
  } catch {
    return fallback;
  }
}

export const windowControls = {
  minimize: () => run((w) => w.minimize(), undefined),
  toggleMaximize: () => run((w) => w.toggleMaximize(), undefined),
  close: () => run((w) => w.close(), undefined),
  isMaximized: () => run((w) => w.isMaximized(), false),
  setFullscreen: (fullscreen: boolean) => run((w) => w.setFullscreen(fullscreen), undefined),
  startDragging: () => run((w) => w.startDragging(), undefined),
};
