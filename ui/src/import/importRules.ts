import type { Credential, Protocol } from "../types/records";

// The reply of import_royalts_preview.
export interface ImportPreview {
  documentName: string;
  folders: number;
  credentials: number;
  connections: Partial<Record<Protocol, number>>;
  unsupported: string[];
  passwordsMissing: number;
}

// The reply of import_royalts_apply.
export interface ImportResult {
  tenantId: string;
  folders: number;
  connections: number;
  credentials: number;
  skipped: string[];
}

export const fromDocument = "__royal";
export const newProject = "__new";

// Told by the name alone; the back end looks at the bytes.
export function isRoyalDocument(path: string): boolean {
  const lower = path.toLowerCase();
  return lower.endsWith(".rtsz") || lower.endsWith(".rtsx");
}

export function firstRoyalDocument(paths: readonly string[]): string | undefined {
  return paths.find(isRoyalDocument);
}

export function connectionTotal(preview: ImportPreview | null): number {
  if (!preview) return 0;
  return Object.values(preview.connections).reduce((sum, n) => sum + (n ?? 0), 0);
}

export function successText(result: ImportResult): string {
  return `Import abgeschlossen: ${result.connections} Verbindungen, ${result.folders} Ordner, ${result.credentials} Credentials`;
}

// Null when nothing was skipped.
export function skippedText(skipped: readonly string[]): string | null {
  if (skipped.length === 0) return null;
  const noun = skipped.length === 1 ? "Eintrag" : "Einträge";
  const more = skipped.length > 3 ? " …" : "";
  return `${skipped.length} ${noun} nicht übernommen (nicht unterstützter Typ): ${skipped.slice(0, 3).join(", ")}${more}`;
}

const collator = new Intl.Collator("de");

// Credentials of a single connection are its own; they are never shared with imported ones.
export function credentialOptions(credentials: readonly Credential[]) {
  const shared = credentials
    .filter((c) => !c.ownerConnectionId)
    .sort((a, b) => collator.compare(a.name, b.name));
  return [
    { value: fromDocument, label: "Aus Royal TS übernehmen" },
    ...shared.map((c) => ({
      value: c.id,
      label:
        `Für alle: ${c.name}` +
        (c.username ? ` (${c.username})` : "") +
        ` · ${c.kind === "key" ? "SSH-Schlüssel" : "Passwort"}`,
    })),
  ];
}

export function credentialHint(choice: string, credentials: readonly Credential[]): string {
  if (choice === fromDocument)
    return "Benutzernamen aus Royal TS übernehmen, Passwort beim ersten Verbinden abfragen.";
  const chosen = credentials.find((c) => c.id === choice);
  if (chosen?.kind === "key")
    return "Alle SSH- und SFTP-Verbindungen nutzen diesen Schlüssel. Einträge mit eigenen Benutzer/Passwort-Angaben in Royal TS behalten diese.";
  return "Alle Verbindungen ohne eigene Benutzer/Passwort-Angaben nutzen diese Credentials.";
}
