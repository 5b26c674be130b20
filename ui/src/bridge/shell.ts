import type { VantorelIpc } from "../shell/ipc-global";

// The desktop shell injects its page side before any script runs, so reading it once is enough.
export const shell: VantorelIpc | undefined = window.__VANTOREL_IPC__;

export const isDesktopApp: boolean = shell !== undefined;
