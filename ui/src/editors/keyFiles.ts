import { invokeCommand } from "../bridge/invokeCommand";
import { isDesktopApp } from "../bridge/shell";

export interface KeyFile {
  name: string;
  path: string;
}

// Only the desktop program can look into the user's .ssh folder; a failure shows no row.
export async function listKeyFiles(): Promise<KeyFile[]> {
  if (!isDesktopApp) return [];
  try {
    return await invokeCommand<KeyFile[]>("ssh_key_files");
  } catch {
    return [];
  }
}

export function readKeyFile(path: string): Promise<string> {
  return invokeCommand<string>("ssh_key_read", { path });
}

export function keyFileName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}
