import { shell } from "./shell";

const desktopOnly = "Nur in der Desktop-App verfügbar.";
const openableSchemes = new Set(["http:", "https:", "mailto:", "tel:"]);

// The shell only hands paths and web, mail and phone addresses to the desktop's handler.
export async function openWithDefaultApp(path: string): Promise<void> {
  if (!shell) throw desktopOnly;
  await shell.opener.openPath(path);
}

export async function openUrl(url: string): Promise<void> {
  if (shell) return shell.opener.openUrl(url);
  // The browser preview keeps to the schemes the shell allows, so no script address is opened.
  if (!openableSchemes.has(new URL(url).protocol)) throw `Adresse nicht erlaubt: ${url}`;
  window.open(url, "_blank", "noopener,noreferrer");
}

export async function revealItemInDir(path: string): Promise<void> {
  if (!shell) throw desktopOnly;
  await shell.opener.revealItemInDir(path);
}
