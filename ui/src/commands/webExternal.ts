import { errorText } from "../bridge/errorText";
import { openUrl } from "../bridge/opener";
import { settingValue } from "../lib/settingsSchema";
import { notify } from "../stores/toastStore";
import type { Connection } from "../types/records";

export const webExternalKey = "vantorel.webExternal";

function programWideExternal(): boolean {
  try {
    return localStorage.getItem(webExternalKey) === "1";
  } catch {
    return false;
  }
}

export function opensExternally(connection: Connection): boolean {
  if (connection.protocol !== "web") return false;
  const openIn = settingValue(connection.settings, "web", "openIn");
  return openIn === "external" || (openIn !== "embedded" && programWideExternal());
}

const browsableSchemes = new Set(["http:", "https:"]);

// Throws for anything that is not a web address: the default browser must never be handed a
// file, script or custom-scheme address from a stored host field.
export function externalUrl(connection: Connection): string {
  const host = connection.host.trim();
  const url = new URL(host.includes("://") ? host : `http://${host}`);
  if (!browsableSchemes.has(url.protocol))
    throw `Nur http- und https-Adressen werden geöffnet: ${host}`;
  if (connection.port) url.port = String(connection.port);
  return url.toString();
}

export async function openWebExternally(connection: Connection): Promise<void> {
  try {
    const url = externalUrl(connection);
    await openUrl(url);
    notify.success(`Im Standardbrowser geöffnet: ${url}`);
  } catch (error) {
    notify.error(`Konnte nicht im Standardbrowser öffnen: ${errorText(error)}`);
  }
}
