import type { VantorelEvent, VantorelUnlisten } from "../shell/ipc-global";
import { shell } from "./shell";

export type BackendEvent<T> = VantorelEvent<T>;
export type Unlisten = VantorelUnlisten;

const nothingToStop: Unlisten = () => {};

// Outside the desktop application no event ever arrives, so subscribing is a no-op.
export async function listenEvent<T>(
  event: string,
  handler: (event: BackendEvent<T>) => void,
): Promise<Unlisten> {
  return shell ? shell.listen<T>(event, handler) : nothingToStop;
}

export async function onceEvent<T>(
  event: string,
  handler: (event: BackendEvent<T>) => void,
): Promise<Unlisten> {
  return shell ? shell.once<T>(event, handler) : nothingToStop;
}

export async function emitEvent(event: string, payload?: unknown): Promise<void> {
  await shell?.emit(event, payload);
}
