import type { Credential } from "../types/records";

export function credentialTooltip(credential: Credential): string {
  const user = credential.username ? ` · ${credential.username}` : "";
  return `${credential.name}${user} · ${credential.kind === "key" ? "SSH-Schlüssel" : "Passwort"}`;
}

export const credentialKeyColor = (credential: Credential) =>
  credential.kind === "key" ? "text-accent" : "text-warn";
