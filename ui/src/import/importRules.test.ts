import { describe, expect, it } from "vitest";
import type { Credential } from "../types/records";
import {
  connectionTotal,
  credentialHint,
  credentialOptions,
  firstRoyalDocument,
  skippedText,
} from "./importRules";

function credential(partial: Partial<Credential> & Pick<Credential, "id" | "name">): Credential {
  return {
    tenantId: null,
    username: "",
    kind: "password",
    hasSecret: false,
    hasPassphrase: false,
    notes: "",
    ownerConnectionId: null,
    ...partial,
  };
}

describe("import rules", () => {
  it("takes the first dropped document in any letter case", () => {
    expect(firstRoyalDocument(["/a/liesmich.txt", "/a/Kunde.RTSZ", "/a/b.rtsx"])).toBe(
      "/a/Kunde.RTSZ",
    );
    expect(firstRoyalDocument(["/a/b.rtsx.bak", "/a/rtsx", "/a/c.RtSx"])).toBe("/a/c.RtSx");
    expect(firstRoyalDocument(["/a/b.txt", "/a/c.zip"])).toBeUndefined();
    expect(firstRoyalDocument([])).toBeUndefined();
  });

  it("words the skipped entries for one and for eleven", () => {
    expect(skippedText([])).toBeNull();
    expect(skippedText(["Alt (FileTransferConnection)"])).toBe(
      "1 Eintrag nicht übernommen (nicht unterstützter Typ): Alt (FileTransferConnection)",
    );
    const eleven = Array.from({ length: 11 }, (_, i) => `E${i + 1} (TeamViewerConnection)`);
    expect(skippedText(eleven)).toBe(
      "11 Einträge nicht übernommen (nicht unterstützter Typ): " +
        "E1 (TeamViewerConnection), E2 (TeamViewerConnection), E3 (TeamViewerConnection) …",
    );
    expect(skippedText(eleven.slice(0, 3))).not.toContain("…");
  });

  it("offers shared credentials by German name order, never a connection's own", () => {
    const credentials = [
      credential({ id: "z", name: "Zentrale", username: "root" }),
      credential({ id: "o", name: "Öffentlich", kind: "key", username: "deploy" }),
      credential({ id: "p", name: "Privat", ownerConnectionId: "c1" }),
      credential({ id: "a", name: "admin", tenantId: "t1" }),
    ];
    expect(credentialOptions(credentials)).toEqual([
      { value: "__royal", label: "Aus Royal TS übernehmen" },
      { value: "a", label: "Für alle: admin · Passwort" },
      { value: "o", label: "Für alle: Öffentlich (deploy) · SSH-Schlüssel" },
      { value: "z", label: "Für alle: Zentrale (root) · Passwort" },
    ]);
    expect(credentialHint("o", credentials)).toMatch(/^Alle SSH- und SFTP-Verbindungen/);
    expect(credentialHint("z", credentials)).toBe(
      "Alle Verbindungen ohne eigene Benutzer/Passwort-Angaben nutzen diese Credentials.",
    );
    expect(credentialHint("__royal", credentials)).toBe(
      "Benutzernamen aus Royal TS übernehmen, Passwort beim ersten Verbinden abfragen.",
    );
  });

  it("sums the connections of a preview", () => {
    const preview = {
      documentName: "D",
      folders: 3,
      credentials: 1,
      connections: { ssh: 2, web: 5 },
      unsupported: [],
      passwordsMissing: 0,
    };
    expect(connectionTotal(preview)).toBe(7);
    expect(connectionTotal({ ...preview, connections: {} })).toBe(0);
    expect(connectionTotal(null)).toBe(0);
  });
});
