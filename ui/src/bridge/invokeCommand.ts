import { previewInvoke } from "./browserPreview";
import { shell } from "./shell";

export type CommandArgs = Record<string, unknown>;

// Errors pass through unchanged: callers show them with errorText.
export function invokeCommand<T = unknown>(cmd: string, args?: CommandArgs): Promise<T> {
  if (!shell) return previewInvoke(cmd, args) as Promise<T>;
  return args === undefined ? shell.invoke<T>(cmd) : shell.invoke<T>(cmd, args);
}
