// The page side of the desktop shell, injected at document start into the app's own main view
// (app://localhost only). Absent in an ordinary browser: test `window.__VANTOREL_IPC__` first.

/** An event as the back end broadcasts it. */
export interface VantorelEvent<T = unknown> {
  event: string;
  payload: T;
}

/** Stops a listener; calling it twice does nothing. */
export type VantorelUnlisten = () => void;

/**
 * A byte channel for streaming command output (`onData`, `onFrame`). Pass the channel itself as an
 * argument value: it serialises to "__CHANNEL__:<id>". Messages reach `onmessage` strictly in index
 * order (index 0 first); after the end notice and the last message, `onend` runs and the channel is
 * released. While `held` is true no further message is read, which holds the writer back; setting it
 * to false hands on what the pipe already holds before the assignment returns.
 */
export interface VantorelChannel {
  readonly id: number;
  onmessage: ((message: Uint8Array) => void) | null;
  onend: (() => void) | null;
  held: boolean;
  toJSON(): string;
}

export interface VantorelChannelOptions {
  /**
   * Each message is a view of a buffer that the next message reuses, valid until onmessage returns;
   * a handler that keeps one copies it.
   */
  lent?: boolean;
}

export interface VantorelChannelConstructor {
  new (
    onmessage?: (message: Uint8Array) => void,
    options?: VantorelChannelOptions,
  ): VantorelChannel;
}

/** Operations on the window that holds the page. */
export interface VantorelWindow {
  close(): Promise<void>;
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  isMaximized(): Promise<boolean>;
  setFullscreen(fullscreen: boolean): Promise<void>;
  isFullscreen(): Promise<boolean>;
  /** Starts moving the window with the pointer; call it from a primary-button "mousedown". */
  startDragging(): Promise<void>;
}

/** Hands addresses and files to the desktop's default handler; never runs a given program. */
export interface VantorelOpener {
  /** Only http, https, mailto and tel addresses. */
  openUrl(url: string): Promise<void>;
  /** A local file or folder, opened with its default application. */
  openPath(path: string): Promise<void>;
  /** Shows the item in the file manager. */
  revealItemInDir(path: string): Promise<void>;
}

/** The desktop's clipboard, read by the shell whichever program owns it. */
export interface VantorelClipboard {
  /** The text of the clipboard or of the primary selection; null when it holds no text. */
  readText(selection?: "clipboard" | "primary"): Promise<string | null>;
}

/** Files dropped onto the window from the file manager. */
export interface VantorelFileDrop {
  type: "over" | "drop" | "leave";
  /** Local paths of a "drop"; empty for "over" and "leave". */
  paths: string[];
  /** Pointer position in CSS pixels of the page. */
  position: { x: number; y: number };
}

export interface VantorelIpc {
  /** Resolves with the reply value, rejects with the error value (a German text). */
  invoke<T = unknown>(cmd: string, args?: Record<string, unknown> | Uint8Array): Promise<T>;
  listen<T = unknown>(event: string, handler: (event: VantorelEvent<T>) => void): VantorelUnlisten;
  once<T = unknown>(event: string, handler: (event: VantorelEvent<T>) => void): VantorelUnlisten;
  /** Delivers an event to the listeners of every view of the app, this one included. */
  emit(event: string, payload?: unknown): Promise<void>;
  Channel: VantorelChannelConstructor;
  window: VantorelWindow;
  opener: VantorelOpener;
  clipboard?: VantorelClipboard;
  /** How GL is drawn on this machine, when the shell could tell. */
  gl?: "hardware" | "software";
  onFileDrop(handler: (drop: VantorelFileDrop) => void): VantorelUnlisten;
}

declare global {
  interface Window {
    __VANTOREL_IPC__?: VantorelIpc;
  }
}
