import { portsBody, settingsReferenceBody } from "../generatedReferences";
import type { HelpTopic } from "../helpTopic";

export const referenzTopics: HelpTopic[] = [
  {
    id: "tastenkuerzel",
    section: "referenz",
    title: "Tastenkürzel",
    summary:
      "Alle Tastenkürzel auf einen Blick: überall, im Navigator, im Terminal, in SFTP, im Remotedesktop und in der Hilfe.",
    keywords: [
      "Tastenkürzel",
      "Shortcuts",
      "Tastatur",
      "Tasten",
      "Hotkeys",
      "Tastenkombination",
      "Kurzbefehle",
    ],
    body: `
## Überall

| Tasten | Wirkung |
| [[Strg+K]] | Suchen & Befehle |
| [[F1]] | Hilfe zu dem, was Sie gerade tun; noch einmal schließt sie |
| [[Strg+N]] | neue Verbindung |
| [[Strg+Umschalt+N]] | neuer Ordner |
| [[Strg+D]] | markierte Verbindung duplizieren |
| [[Strg+B]] | Navigator ein- und ausblenden |
| [[Strg+Tab]] / [[Strg+Umschalt+Tab]] | nächster / vorheriger Tab |
| [[Strg+Umschalt+W]] | markierte Verbindung trennen |
| [[F11]] | Vollbild ein und aus |
| [[Strg+L]] | Tresor sperren (trennt alle Sitzungen) |
| [[Strg+,]] | Einstellungen |
| [[Alt+F4]] | Olvande beenden |

> In einem Terminal und in einer VNC-Sitzung gehen die meisten Tasten an die Sitzung; dort wirken von diesen nur [[Strg+K]], [[Strg+Tab]], [[Strg+Umschalt+Tab]], [[F11]] und [[F1]]. Im Remotedesktop gehen alle Tasten an den entfernten Rechner, bis Sie die Tastatur mit [[Strg+Alt+←]] zurückholen.

## Navigator

| Tasten | Wirkung |
| [[↑]] / [[↓]] | vorheriger / nächster Eintrag |
| [[→]] / [[←]] | aufklappen / zuklappen |
| [[Enter]] | verbinden, auf- und zuklappen oder Credentials öffnen |
| [[F2]] | Eigenschaften |
| [[Entf]] | löschen |
| [[↓]] im Feld „Filtern…“ | in die Treffer springen |
| [[Esc]] im Feld „Filtern…“ | Filter leeren |

## Terminal (SSH, Telnet, seriell)

| Tasten | Wirkung |
| [[Strg+Umschalt+C]] | markierten Text kopieren |
| [[Strg+Umschalt+V]] | einfügen |
| [[Strg+C]] | laufenden Befehl auf dem Server abbrechen |

## SFTP

| Tasten | Wirkung |
| [[Tab]] | andere Seite aktivieren |
| [[Enter]] | Ordner öffnen, Datei mit dem Standardprogramm öffnen |
| [[Rücktaste]] oder [[Alt+↑]] | übergeordneter Ordner |
| [[Alt+←]] / [[Alt+→]] | zurück / vor |
| [[Umschalt+↑]] / [[Umschalt+↓]] | Auswahl erweitern |
| [[Strg+A]] | alles auswählen |
| [[F5]] | Auswahl auf die andere Seite übertragen |
| [[F2]] | umbenennen |
| [[F7]] | neuer Ordner |
| [[Entf]] | löschen |
| [[Strg+R]] | aktualisieren |

## Remotedesktop

| Tasten | Wirkung |
| [[Strg+Alt+Ende]] | sendet Strg+Alt+Entf an den entfernten Rechner |
| [[Strg+Alt+Pause]] | Vollbild ein und aus |
| [[Strg+Alt+←]] / [[Strg+Alt+→]] | Tastatur an Olvande zurückgeben |

## Hilfe

| Tasten | Wirkung |
| [[F1]] | Hilfe öffnen und schließen |
| [[Alt+←]] / [[Alt+→]] | zurück / vor |
| [[Strg+F]] | Suchtext markieren |
| [[Enter]] im Suchfeld | besten Treffer öffnen |
| [[Esc]] | Suche leeren, bei leerer Suche die Hilfe schließen |
`,
    related: ["befehlssuche", "navigator", "sftp"],
  },
  {
    id: "einstellungen-referenz",
    section: "referenz",
    title: "Alle Verbindungseinstellungen",
    summary: "Jede Einstellung aller Verbindungsarten mit ihrem Standardwert und ihrer Bedeutung.",
    keywords: [
      "Verbindungseinstellungen",
      "Einstellungen",
      "Referenz",
      "Standardwerte",
      "Optionen",
      "Parameter",
    ],
    body: settingsReferenceBody,
    related: ["verbindungen", "ports"],
  },
  {
    id: "ports",
    section: "referenz",
    title: "Standardports",
    summary:
      "Die Ports, die Olvande nutzt, wenn bei einer Verbindung kein eigener Port eingetragen ist.",
    keywords: ["Ports", "Standardport", "Port", "Firewall", "TCP", "22", "3389", "5900"],
    body: portsBody,
    related: ["verbindungen", "einstellungen-referenz"],
  },
  {
    id: "speicherorte",
    section: "referenz",
    title: "Speicherorte",
    summary:
      "Wo Olvande Datenbank, gemerkten Schlüssel, Browserprofile, Sicherungen, Protokolle und vorübergehende Dateien ablegt.",
    keywords: [
      "Speicherorte",
      "Ordner",
      "Pfad",
      "Datenordner",
      "Dateien",
      "Verzeichnis",
      "Logdatei",
    ],
    body: `
Fast alles liegt im Datenordner Ihres Benutzerkontos:

\`~/.local/share/com.vantorel.app\`

Der Ordnername ist die feste Kennung des Programms und ändert sich nicht mit der Version. Ist die Umgebungsvariable \`VANTOREL_DATA_DIR\` gesetzt, nimmt Olvande stattdessen diesen Ordner.

| Was | Wo |
| Datenbank mit Projekten, Ordnern, Verbindungen, Credentials und Hostschlüsseln | \`vantorel.db\` im Datenordner |
| Gemerkter Tresorschlüssel (Entsperren mit der Desktop-Anmeldung) | \`vault.dpapi\` im Datenordner, verschlossen mit einem Schlüssel im Schlüsselbund Ihres Benutzerkontos |
| Einstellungen dieses Rechners (etwa „Automatisch sperren“) | Ordner \`webview\` im Datenordner |
| Browserprofile der Web-Verbindungen | Ordner \`web\` im Datenordner, für Verbindungen mit „Zertifikatsfehler ignorieren“ \`web-insecure\` |
| Sicherungen (Standard) | \`~/Dokumente/Olvande-Sicherungen\` – genauer: „Olvande-Sicherungen“ in Ihrem Dokumente-Ordner |
| Sicherheitskopie vor einer Wiederherstellung | \`vantorel-vor-wiederherstellung-JJJJ-MM-TT_HH-MM.db\` im Datenordner |
| Diagnoseprotokoll des Remotedesktops | \`logs/rdp.log\` im Datenordner |
| Vom Server geöffnete Dateien | vorübergehend in \`/run/user/…/Olvande Corvantis\` (ohne diesen Ordner unter \`/tmp\`) |

> Der Datenordner beginnt mit einem Punkt und ist deshalb im Dateimanager meist ausgeblendet; [[Strg+H]] zeigt versteckte Ordner an. Sichern Sie nicht durch Kopieren dieses Ordners, sondern mit „Sicherung jetzt erstellen“ – siehe [Datensicherung](sicherung).
`,
    related: ["sicherung", "faq-daten-ort"],
  },
  {
    id: "glossar",
    section: "referenz",
    title: "Begriffe von A bis Z",
    summary: "Die wichtigsten Begriffe in Olvande und der Fernwartung, kurz erklärt.",
    keywords: ["Glossar", "Begriffe", "Erklärung", "Lexikon", "Wörterbuch", "Fachbegriffe"],
    body: `
| Begriff | Bedeutung |
| Credentials | gespeicherte Zugangsdaten: Benutzername mit Passwort oder SSH-Schlüssel, verschlüsselt im Tresor |
| Datenordner | der Ordner, in dem Olvande seine Datenbank ablegt, siehe [Speicherorte](speicherorte) |
| Desktop-Anmeldung | Entsperren des Tresors ohne Master-Passwort über den Schlüsselbund Ihres Benutzerkontos |
| Fingerabdruck | kurze Prüfsumme eines Schlüssels oder Zertifikats, etwa \`SHA256:…\`, zum Vergleichen |
| Hostschlüssel | Schlüssel, mit dem sich ein SSH-Server ausweist |
| htpasswd | Anmeldung, die der Webserver selbst abfragt (HTTP-Basisauthentifizierung) |
| Jump-Host | SSH-Server, über den Olvande Ziele im Kundennetz erreicht (Sprungserver) |
| Keepalive | regelmäßiges Lebenszeichen, damit Firewalls ruhige Sitzungen nicht trennen |
| Master-Passwort | das Passwort, das den Tresor öffnet; es wird nirgends gespeichert |
| NLA | Authentifizierung auf Netzwerkebene: der Remotedesktop prüft die Anmeldung vor dem Desktopaufbau |
| Ordner | Gruppe innerhalb eines Projekts, beliebig verschachtelbar |
| Passphrase | Passwort, das einen privaten SSH-Schlüssel schützt |
| Projekt | oberste Ebene im Navigator, meist ein Kunde oder Standort |
| Remotedesktop (RDP) | Fernsteuerung von Windows-Rechnern |
| Seriell | Verbindung über ein Konsolenkabel an einer Schnittstelle wie \`/dev/ttyUSB0\` |
| SFTP | verschlüsselte Dateiübertragung über SSH |
| Sitzung | eine geöffnete Verbindung in einem Tab |
| SSH | verschlüsseltes Terminal auf Servern und Netzwerkgeräten |
| Standard-Credentials | Credentials eines Projekts, die alle Ordner und Verbindungen darin erben |
| Telnet | unverschlüsseltes Terminal für ältere Geräte |
| Tresor | der verschlüsselte Speicher aller Passwörter, Passphrasen und Schlüssel |
| Verbindung | ein gespeicherter Zugang zu einem Gerät mit Verbindungsart, Host und Einstellungen |
| Vererbung | Übernahme der Credentials von Ordner oder Projekt, siehe [Vererbung von Credentials](vererbung) |
| VNC | Fernsteuerung eines Bildschirms, meist unverschlüsselt |
`,
    related: ["begriffe", "tresor"],
  },
];
