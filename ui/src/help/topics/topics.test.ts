import { describe, expect, it } from "vitest";
import { mainMenus } from "../../frame/mainMenus";
import type { MenuEntry } from "../../components/ui/menu";
import { portsTable, settingsReferenceTable } from "../../lib/settingsSchema";
import { parseHelpMarkdown, type HelpBlock, type HelpInline } from "../helpMarkdown";
import { HelpSearchIndex } from "../helpSearchIndex";
import type { HelpSectionKey, HelpTopic } from "../helpTopic";
import { faqTopics } from "./faq";
import { funktionenTopics } from "./funktionen";
import { grundlagenTopics } from "./grundlagen";
import { protokolleTopics } from "./protokolle";
import { referenzTopics } from "./referenz";
import { startTopics } from "./start";
import { wieTopics } from "./wie";

const lists: Record<HelpSectionKey, HelpTopic[]> = {
  start: startTopics,
  grundlagen: grundlagenTopics,
  funktionen: funktionenTopics,
  protokolle: protokolleTopics,
  wie: wieTopics,
  faq: faqTopics,
  referenz: referenzTopics,
};
const all = Object.values(lists).flat();
const ids = new Set(all.map((t) => t.id));

// Id, title and related topics of every page, section by section in display order.
const outline: Record<HelpSectionKey, [string, string, string[]][]> = {
  start: [
    [
      "willkommen",
      "Willkommen bei Olvande Corvantis",
      ["erste-schritte", "hauptfenster", "begriffe"],
    ],
    [
      "erste-schritte",
      "Die ersten fünf Minuten",
      ["tresor", "projekte", "credentials", "verbindungen", "sitzungen"],
    ],
    [
      "hauptfenster",
      "Das Hauptfenster im Überblick",
      ["navigator", "sitzungen", "befehlssuche", "tastenkuerzel"],
    ],
  ],
  grundlagen: [
    [
      "begriffe",
      "Projekte, Ordner und Verbindungen",
      ["projekte", "ordner", "verbindungen", "vererbung"],
    ],
    [
      "tresor",
      "Der Tresor und das Master-Passwort",
      ["windows-anmeldung", "auto-sperre", "master-passwort-aendern", "credentials"],
    ],
    [
      "windows-anmeldung",
      "Entsperren mit der Desktop-Anmeldung",
      ["tresor", "auto-sperre", "einstellungen"],
    ],
    ["auto-sperre", "Automatisch sperren", ["tresor", "windows-anmeldung", "einstellungen"]],
    [
      "vererbung",
      "Vererbung von Credentials",
      ["credentials", "projekte", "ordner", "wie-gleiche-anmeldung"],
    ],
  ],
  funktionen: [
    [
      "navigator",
      "Der Navigator",
      ["befehlssuche", "projekte", "ordner", "verbindungen", "credentials"],
    ],
    ["befehlssuche", "Suchen & Befehle (Strg+K)", ["navigator", "tastenkuerzel", "sitzungen"]],
    [
      "projekte",
      "Projekte anlegen und bearbeiten",
      ["begriffe", "ordner", "credentials", "vererbung"],
    ],
    ["ordner", "Ordner", ["begriffe", "projekte", "vererbung", "navigator"]],
    [
      "verbindungen",
      "Verbindungen anlegen und bearbeiten",
      ["sitzungen", "einstellungen-referenz", "credentials", "wie-erste-verbindung"],
    ],
    [
      "credentials",
      "Credentials (Zugangsdaten)",
      ["vererbung", "ssh-schluessel", "anmeldedialog", "wie-passwort-aendern"],
    ],
    [
      "ssh-schluessel",
      "SSH-Schlüssel und Passphrasen",
      ["credentials", "ssh", "wie-ssh-schluessel"],
    ],
    ["anmeldedialog", "Anmeldung beim Verbinden", ["credentials", "vererbung", "sitzungen"]],
    [
      "sitzungen",
      "Sitzungen: verbinden, wechseln, trennen",
      ["vollbild", "navigator", "anmeldedialog"],
    ],
    ["vollbild", "Vollbild", ["sitzungen", "rdp"]],
    ["import", "Import aus Royal TS", ["wie-royalts", "credentials", "anmeldedialog"]],
    ["sicherung", "Datensicherung", ["wiederherstellen", "wie-uebertragen", "tresor"]],
    ["wiederherstellen", "Sicherung wiederherstellen", ["sicherung", "wie-uebertragen"]],
    [
      "einstellungen",
      "Einstellungen",
      ["windows-anmeldung", "auto-sperre", "master-passwort-aendern", "sicherung"],
    ],
    ["master-passwort-aendern", "Master-Passwort ändern", ["tresor", "sicherung"]],
    ["autostart", "Autostart und Infobereich", ["hauptfenster", "windows-anmeldung"]],
  ],
  protokolle: [
    [
      "ssh",
      "SSH – Terminal auf Servern und Geräten",
      ["hostschluessel", "ssh-schluessel", "wie-jumphost", "sftp"],
    ],
    [
      "hostschluessel",
      "Hostschlüssel prüfen (SSH und SFTP)",
      ["ssh", "sftp", "faq-hostschluessel"],
    ],
    [
      "sftp",
      "SFTP – Dateien übertragen",
      ["ssh", "hostschluessel", "wie-hochladen", "einstellungen-referenz"],
    ],
    [
      "rdp",
      "Remotedesktop (RDP)",
      ["vollbild", "wie-rdp-domaene", "einstellungen-referenz", "faq-rdp-nla"],
    ],
    ["vnc", "VNC – Bildschirm fernsteuern", ["einstellungen-referenz", "anmeldedialog"]],
    ["telnet", "Telnet", ["ssh", "seriell"]],
    ["seriell", "Serielle Verbindungen (Konsolenkabel)", ["wie-seriell", "einstellungen-referenz"]],
    ["web", "Web-Oberflächen", ["wie-web-zertifikat", "einstellungen-referenz"]],
  ],
  wie: [
    [
      "wie-erste-verbindung",
      "… eine neue Verbindung anlegen und verbinden?",
      ["verbindungen", "credentials", "sitzungen"],
    ],
    [
      "wie-gleiche-anmeldung",
      "… eine Anmeldung für alle Server eines Kunden nutzen?",
      ["vererbung", "credentials", "projekte"],
    ],
    [
      "wie-passwort-aendern",
      "… ein geändertes Passwort überall aktualisieren?",
      ["credentials", "vererbung"],
    ],
    ["wie-passwort-anzeigen", "… ein gespeichertes Passwort ansehen?", ["credentials"]],
    [
      "wie-ssh-schluessel",
      "… mich mit einem SSH-Schlüssel anmelden?",
      ["ssh-schluessel", "credentials", "ssh"],
    ],
    [
      "wie-jumphost",
      "… über einen Jump-Host verbinden?",
      ["ssh", "sftp", "einstellungen-referenz"],
    ],
    ["wie-hochladen", "… Dateien auf einen Server hochladen oder herunterladen?", ["sftp"]],
    ["wie-datei-bearbeiten", "… eine Konfigurationsdatei vom Server bearbeiten?", ["sftp", "ssh"]],
    [
      "wie-rdp-domaene",
      "… mich per Remotedesktop an einer Domäne anmelden?",
      ["rdp", "credentials"],
    ],
    ["wie-strg-alt-entf", "… Strg+Alt+Entf an den entfernten Rechner senden?", ["rdp", "vnc"]],
    ["wie-seriell", "… an die Konsole eines Switches (serielles Kabel)?", ["seriell"]],
    [
      "wie-web-zertifikat",
      "… die Weboberfläche eines Geräts mit eigenem Zertifikat öffnen?",
      ["web"],
    ],
    [
      "wie-web-anmelden",
      "… mich an Weboberflächen automatisch anmelden lassen?",
      ["web", "credentials"],
    ],
    [
      "wie-htpasswd",
      "… eine mit htpasswd geschützte Seite ohne Anmeldefenster öffnen?",
      ["web", "wie-web-anmelden"],
    ],
    [
      "wie-passwortmanager",
      "… für Weboberflächen meinen Passwortmanager nutzen?",
      ["web", "einstellungen"],
    ],
    [
      "wie-verschieben",
      "… Verbindungen in einen anderen Ordner oder ein anderes Projekt verschieben?",
      ["navigator", "vererbung"],
    ],
    [
      "wie-viele-geraete",
      "… viele gleichartige Geräte schnell anlegen?",
      ["verbindungen", "import"],
    ],
    ["wie-schnell-finden", "… eine Verbindung schnell finden?", ["befehlssuche", "navigator"]],
    ["wie-royalts", "… von Royal TS umsteigen?", ["import"]],
    [
      "wie-uebertragen",
      "… meinen Datenbestand auf einen anderen Rechner (z. B. Laptop) übertragen?",
      ["sicherung", "wiederherstellen"],
    ],
    ["wie-regelmaessig-sichern", "… regelmäßig sichern?", ["sicherung"]],
    [
      "wie-sperren",
      "… Olvande schnell sperren, wenn ich den Platz verlasse?",
      ["tresor", "auto-sperre"],
    ],
    ["wie-autostart", "… Olvande automatisch beim Anmelden starten?", ["autostart"]],
    [
      "wie-hostschluessel",
      "… mit einem Server verbinden, dessen Hostschlüssel sich geändert hat?",
      ["hostschluessel"],
    ],
  ],
  faq: [
    [
      "faq-master-vergessen",
      "Ich habe mein Master-Passwort vergessen. Was nun?",
      ["tresor", "wiederherstellen", "windows-anmeldung"],
    ],
    [
      "faq-sperre-trennt",
      "Warum sind nach dem Sperren alle Sitzungen weg?",
      ["wie-sperren", "auto-sperre"],
    ],
    ["faq-auto-sperre", "Der Tresor sperrt sich nicht automatisch – warum?", ["auto-sperre"]],
    [
      "faq-passwort-abfrage",
      "Warum fragt Olvande beim Verbinden nach einem Passwort?",
      ["vererbung", "anmeldedialog", "wie-gleiche-anmeldung"],
    ],
    [
      "faq-hostschluessel",
      "„Hostschlüssel hat sich geändert!“ – ist das gefährlich?",
      ["hostschluessel"],
    ],
    [
      "faq-rdp-nla",
      "Remotedesktop meldet einen Anmelde- oder NLA-Fehler.",
      ["rdp", "anmeldedialog"],
    ],
    [
      "faq-rdp-klein",
      "Der Remotedesktop wirkt nach dem Verkleinern winzig oder unscharf.",
      ["rdp"],
    ],
    ["faq-strg-c", "Strg+C kopiert im Terminal nicht.", ["ssh"]],
    ["faq-farben", "Warum ist die SSH-Ausgabe auf manchen Servern einfarbig?", ["ssh"]],
    ["faq-daten-ort", "Wo speichert Olvande meine Daten?", ["speicherorte"]],
    [
      "faq-mehrere-rechner",
      "Kann ich Olvande auf mehreren Rechnern mit denselben Daten nutzen?",
      ["wie-uebertragen"],
    ],
    [
      "faq-fenster-schliessen",
      "Ich habe das Fenster geschlossen – läuft Olvande noch?",
      ["autostart"],
    ],
    ["faq-notizen", "Darf ich Passwörter in die Notizen schreiben?", ["tresor", "credentials"]],
    [
      "faq-sftp-zurueck",
      "Ich habe eine Datei vom Server geöffnet und geändert – warum ist sie auf dem Server unverändert?",
      ["sftp"],
    ],
    [
      "faq-web-leer",
      "Die Web-Verbindung bleibt leer oder meldet einen Zertifikatsfehler.",
      ["web"],
    ],
    ["faq-seriell", "Die serielle Verbindung zeigt nichts oder wirre Zeichen.", ["seriell"]],
    [
      "faq-royalts-passwoerter",
      "Warum wurden beim Royal-TS-Import keine Passwörter übernommen?",
      ["import"],
    ],
    [
      "faq-sicherheit",
      "Wie sicher sind meine Zugangsdaten in Olvande?",
      ["tresor", "windows-anmeldung"],
    ],
  ],
  referenz: [
    ["tastenkuerzel", "Tastenkürzel", ["befehlssuche", "navigator", "sftp"]],
    ["einstellungen-referenz", "Alle Verbindungseinstellungen", ["verbindungen", "ports"]],
    ["ports", "Standardports", ["verbindungen", "einstellungen-referenz"]],
    ["speicherorte", "Speicherorte", ["sicherung", "faq-daten-ort"]],
    ["glossar", "Begriffe von A bis Z", ["begriffe", "tresor"]],
  ],
};

function inlinesOf(block: HelpBlock): HelpInline[] {
  switch (block.type) {
    case "list":
    case "numbered":
      return block.items.flat();
    case "table":
      return [...block.header, ...block.rows.flat()].flat();
    default:
      return block.content;
  }
}

const inlines = (topic: HelpTopic) => parseHelpMarkdown(topic.body).flatMap(inlinesOf);

// The labels along every path through the frame's menus, joined as the help writes them.
function menuPaths(entries: readonly MenuEntry[], prefix: string): string[] {
  return entries.flatMap((entry) => {
    if (entry.type === "item") return [`${prefix} → ${entry.label}`];
    if (entry.type === "submenu") {
      const here = `${prefix} → ${entry.label}`;
      return [here, ...menuPaths(entry.items, here)];
    }
    return [];
  });
}
const menus = mainMenus({ selected: null, selectedHasSession: false, sessionsOpen: false });
const paths = new Set(
  menus.flatMap((menu) => [menu.label, ...menuPaths(menu.entries, menu.label)]),
);

describe("help topics", () => {
  it("has the pages of every section with their ids, titles and related pages in order", () => {
    for (const [section, topics] of Object.entries(lists)) {
      expect(
        topics.map((t) => [t.id, t.title, t.related]),
        section,
      ).toEqual(outline[section as HelpSectionKey]);
      for (const topic of topics) expect(topic.section, topic.id).toBe(section);
    }
    expect(Object.values(lists).map((t) => t.length)).toEqual([3, 5, 16, 8, 24, 18, 5]);
    expect(ids.size).toBe(79);
    expect(wieTopics.every((t) => t.title.startsWith("… "))).toBe(true);
  });

  it("gives every page a one-line summary, keywords and a body", () => {
    for (const topic of all) {
      expect(topic.summary, topic.id).toMatch(/^[^\n*`[\]]+[.?!]$/);
      expect(topic.keywords.length, topic.id).toBeGreaterThanOrEqual(4);
      expect(new Set(topic.keywords.map((k) => k.toLowerCase())).size, topic.id).toBe(
        topic.keywords.length,
      );
      expect(topic.body.trim().length, topic.id).toBeGreaterThan(200);
    }
  });

  it("links only to pages that exist, and never to the page itself", () => {
    for (const topic of all) {
      const links = inlines(topic).flatMap((i) => (i.type === "link" ? [i.topic] : []));
      for (const target of [...links, ...topic.related]) {
        expect(ids.has(target), `${topic.id} -> ${target}`).toBe(true);
        expect(target, topic.id).not.toBe(topic.id);
      }
    }
  });

  it("names menu paths as the frame's menus read them", () => {
    const named = all.flatMap((topic) =>
      inlines(topic).flatMap((i) =>
        i.type === "bold" && i.text.includes("→") ? [[topic.id, i.text]] : [],
      ),
    );
    expect(named.length).toBeGreaterThan(30);
    for (const [id, path] of named) expect(paths.has(path), `${id}: ${path}`).toBe(true);
  });

  it("leaves no markup unparsed and keeps table rows as wide as their header", () => {
    for (const topic of all) {
      for (const inline of inlines(topic))
        if (inline.type === "text")
          expect(inline.text, topic.id).not.toMatch(/\*\*|\[\[|\]\]|`|\]\(/);
      for (const block of parseHelpMarkdown(topic.body))
        if (block.type === "table")
          for (const row of block.rows) expect(row.length, topic.id).toBe(block.header.length);
    }
  });

  it("says what this build uses where a Windows facility would be named", () => {
    const windowsOnly =
      /Windows-Anmeldung|Mit Windows|mit Windows starten|DPAPI|Explorer|COM\d|%APPDATA%|AppData|Win\+L/;
    for (const topic of all) {
      const texts = [topic.title, topic.summary, topic.body, ...topic.keywords];
      for (const text of texts) expect(text, topic.id).not.toMatch(windowsOnly);
    }
  });

  it("builds the settings and ports pages from the connection settings schema", () => {
    const byId = new Map(all.map((t) => [t.id, t]));
    const settings = byId.get("einstellungen-referenz")!.body;
    expect(settings.endsWith(`\n\n${settingsReferenceTable()}`)).toBe(true);
    expect(settings.slice(0, settings.indexOf("\n"))).toMatch(/^[^\n]+\.$/);
    expect(byId.get("ports")!.body.startsWith(`${portsTable()}\n\n`)).toBe(true);
  });

  // The queries the search field suggests, and one for each kind of page.
  it.each([
    ["Jump-Host", "wie-jumphost"],
    ["Passwort ändern", "master-passwort-aendern"],
    ["Datei hochladen", "wie-hochladen"],
    ["Master-Passwort vergessen", "faq-master-vergessen"],
    ["Strg+Alt+Entf", "wie-strg-alt-entf"],
    ["F1", "willkommen"],
    ["Sicherung", "sicherung"],
    ["Hostschlüssel", "hostschluessel"],
  ])("ranks the page that answers %s first", (query, id) => {
    expect(new HelpSearchIndex(all).search(query)[0]?.topic.id).toBe(id);
  });
});
