import type { HelpTopic } from "../helpTopic";

export const startTopics: HelpTopic[] = [
  {
    id: "willkommen",
    section: "start",
    title: "Willkommen bei Olvande Corvantis",
    summary:
      "Was Olvande für Sie erledigt und wie Sie mit Suche, Stichwörtern, Fragezeichen und F1 schnell die passende Antwort finden.",
    keywords: ["Start", "Überblick", "Hilfe", "Suche", "F1", "Handbuch", "Einführung", "Olvande"],
    body: `
Olvande bündelt die Fernwartung Ihrer Kunden in einem Fenster. Sie legen die Zugänge zu Servern, Netzwerkgeräten und Arbeitsplätzen einmal an und öffnen sie mit einem Doppelklick als Sitzung in einem eigenen Tab – nebeneinander und ohne zwischen verschiedenen Programmen zu wechseln.

## Sieben Verbindungsarten in einem Fenster

- **SSH** – Terminal auf Linux-Servern, Switches und Routern
- **SFTP** – Dateien zwischen Ihrem Rechner und dem Server übertragen
- **Remotedesktop (RDP)** – Windows-Rechner und -Server fernsteuern
- **VNC** – Bildschirme von Geräten und Arbeitsplätzen fernsteuern
- **Telnet** – Terminal auf älteren Geräten
- **Seriell** – die Konsole eines Geräts über ein Konsolenkabel
- **Web** – die Weboberfläche eines Geräts direkt in Olvande

Benutzernamen, Passwörter und SSH-Schlüssel liegen verschlüsselt im [Tresor](tresor), den nur Ihr Master-Passwort öffnet.

## So ist die Hilfe aufgebaut

| Bereich | Inhalt |
| Erste Schritte | Einstieg und das Hauptfenster |
| Grundlagen | Projekte, Ordner, Verbindungen, Tresor und Vererbung |
| Funktionen | Navigator, Editoren, Sitzungen, Sicherung und Einstellungen |
| Verbindungsarten | Was jede Verbindungsart kann und welche Einstellungen sie hat |
| Wie kann ich …? | Kurze Anleitungen für typische Aufgaben |
| Häufige Fragen | Antworten, wenn etwas nicht wie erwartet läuft |
| Nachschlagen | Tastenkürzel, alle Einstellungen, Ports, Speicherorte, Begriffe |

## So finden Sie Hilfe

- **Suchen:** Tippen Sie oben in das Suchfeld der Hilfe. Auch Wortteile finden Treffer („pass“ findet „Passwort“ und „Passphrase“), und Umlaute dürfen Sie als ae, oe und ue schreiben. [[Enter]] öffnet den besten Treffer.
- **Stichwörter:** Der Schalter „Stichwörter“ links zeigt alle Begriffe von A bis Z. Dasselbe Verzeichnis öffnet **Hilfe → Stichwortverzeichnis**.
- **Fragezeichen:** Neben vielen Feldern steht ein kleines Fragezeichen. Zeigen Sie mit der Maus darauf, erscheint eine kurze Erklärung; ein Klick öffnet die passende Seite dieser Hilfe.
- **F1:** [[F1]] öffnet die Seite, die zu dem passt, was Sie gerade tun – im Dialog „Einstellungen“ etwa die Seite zu den Einstellungen. Ein zweites [[F1]] schließt die Hilfe wieder.
- **Blättern:** Mit [[Alt+←]] und [[Alt+→]] oder den Schaltflächen „Zurück (Alt+←)“ und „Vor (Alt+→)“ gehen Sie zu den zuletzt gelesenen Seiten zurück und wieder vor.

> Auch die Befehlssuche ([[Strg+K]]) findet Hilfeseiten: Tippen Sie zwei Buchstaben, erscheinen passende Seiten in der Gruppe „Hilfe“.

Neu hier? Dann beginnen Sie mit [Die ersten fünf Minuten](erste-schritte).
`,
    related: ["erste-schritte", "hauptfenster", "begriffe"],
  },
  {
    id: "erste-schritte",
    section: "start",
    title: "Die ersten fünf Minuten",
    summary:
      "In fünf Schritten vom ersten Start bis zur ersten laufenden Sitzung: Tresor, Projekt, Credentials, Verbindung, Verbinden.",
    keywords: [
      "Einstieg",
      "Schnellstart",
      "Anfang",
      "erster Start",
      "einrichten",
      "Tresor anlegen",
      "Tutorial",
    ],
    body: `
1. **Tresor anlegen.** Beim ersten Start zeigt Olvande „Tresor einrichten“. Geben Sie ein Master-Passwort mit mindestens 8 Zeichen ein, wiederholen Sie es im Feld „Wiederholen“ und klicken Sie auf „Tresor anlegen“.
2. **Projekt anlegen.** Wählen Sie **Datei → Neues Projekt…** oder klicken Sie auf der Startseite auf „Neues Projekt“. Tragen Sie den Namen des Kunden ein, wählen Sie eine Farbe und klicken Sie auf „Speichern“.
3. **Credentials hinterlegen.** Klicken Sie im Navigator mit der rechten Maustaste auf das Projekt und wählen Sie „Neue Credentials (Projekt)…“. Tragen Sie Bezeichnung, Benutzername und Passwort ein und speichern Sie. Klicken Sie dann mit der rechten Maustaste auf das Projekt, wählen Sie „Eigenschaften…“ und wählen Sie die neuen Credentials unter „Standard-Credentials“ – damit gelten sie für alle Verbindungen des Projekts.
4. **Verbindung anlegen.** Rechtsklick auf das Projekt → „Neue Verbindung“ → zum Beispiel „SSH…“. Tragen Sie den Host ein (Name oder IP-Adresse). Unter „Anmeldung“ steht bereits „Geerbt: …“ mit den Credentials aus Schritt 3. Klicken Sie auf „Speichern“.
5. **Verbinden.** Doppelklicken Sie auf die Verbindung oder drücken Sie [[Enter]]. Beim ersten Verbinden per SSH fragt Olvande nach dem Hostschlüssel des Servers: Prüfen Sie den Fingerabdruck und klicken Sie auf „Vertrauen & verbinden“. Die Sitzung öffnet sich in einem Tab; ein grüner Punkt zeigt, dass sie verbunden ist.

!> Das Master-Passwort lässt sich nicht zurücksetzen und wird nirgends gespeichert. Wer es vergisst, kommt an die gespeicherten Passwörter nicht mehr heran. Bewahren Sie es sicher auf, zum Beispiel in Ihrem Passwortmanager.

> Sie haben Olvande schon auf einem anderen Rechner genutzt? Dann klicken Sie in Schritt 1 auf „Stattdessen Daten aus einer Sicherung übernehmen…“ und übernehmen Ihren ganzen Datenbestand – siehe [Sicherung wiederherstellen](wiederherstellen).
`,
    related: ["tresor", "projekte", "credentials", "verbindungen", "sitzungen"],
  },
  {
    id: "hauptfenster",
    section: "start",
    title: "Das Hauptfenster im Überblick",
    summary:
      "Titelleiste, Navigator, Sitzungsbereich, Statusleiste und das Symbol im Infobereich – was wo zu finden ist.",
    keywords: [
      "Oberfläche",
      "Fenster",
      "Titelleiste",
      "Menü",
      "Menüleiste",
      "Statusleiste",
      "Tabs",
      "Aufbau",
      "Layout",
    ],
    body: `
## Titelleiste

Ganz oben stehen die Menüs **Datei**, **Bearbeiten**, **Ansicht**, **Verbindung**, **Extras** und **Hilfe**. In der Mitte liegt das Feld „Verbindung suchen oder Befehl…“: Ein Klick darauf oder [[Strg+K]] öffnet [Suchen & Befehle](befehlssuche). Rechts folgen die Schaltfläche „Hilfe (F1)“ und die Fensterknöpfe „Minimieren“, „Maximieren“ und „Schließen“. Mit gedrückter Maustaste auf einer freien Stelle der Titelleiste verschieben Sie das Fenster.

## Navigator (links)

Der [Navigator](navigator) zeigt oben das Feld „Filtern…“ und die Schaltfläche „Neu…“, darunter die Bereiche:

| Bereich | Inhalt |
| Credentials | globale Zugangsdaten, die in allen Projekten auswählbar sind |
| Aktiv | alle Verbindungen mit offener Sitzung |
| Favoriten | als Favorit markierte Verbindungen |
| Projekte | alle Projekte mit ihren Ordnern, Verbindungen und Projekt-Credentials |

[[Strg+B]] oder **Ansicht → Navigator ein-/ausblenden** blendet ihn aus und wieder ein; an seinem rechten Rand ziehen Sie ihn breiter oder schmaler.

## Sitzungsbereich (rechts)

Jede offene Sitzung hat einen Tab mit dem Symbol der Verbindungsart und einem farbigen Punkt für ihren Zustand. Rechts in der Tab-Leiste stehen die Schaltflächen „Neu verbinden“, „Vollbild (F11)“, „Trennen“ und die Eigenschaften der gewählten Verbindung. Über der Sitzung zeigt eine Kopfzeile, in welchem Projekt und Ordner die Verbindung liegt. Ist nichts ausgewählt, sehen Sie die Startseite mit „Neue Verbindung“, „Neues Projekt“ und Ihren Favoriten; bei einem Projekt oder Ordner eine Übersicht seiner Verbindungen.

## Statusleiste (unten)

Links steht, wie viele Sitzungen verbunden sind, daneben der Zustand des Tresors: Ein Klick auf „Tresor entsperrt“ sperrt ihn wie [[Strg+L]]. Rechts stehen Name, Verbindungsart, Host und Zustand der gewählten Verbindung.

## Symbol im Infobereich

Solange Olvande läuft, steht sein Symbol im Infobereich Ihres Desktops. Ein Klick holt das Fenster nach vorn; das Menü bietet „Olvande Corvantis öffnen“, „Beim Anmelden starten“ und „Beenden“ – mehr unter [Autostart und Infobereich](autostart).
`,
    related: ["navigator", "sitzungen", "befehlssuche", "tastenkuerzel"],
  },
];
