import type { HelpTopic } from "../helpTopic";

export const funktionenTopics: HelpTopic[] = [
  {
    id: "navigator",
    section: "funktionen",
    title: "Der Navigator",
    summary:
      "Die Liste links mit Credentials, aktiven Sitzungen, Favoriten und allen Projekten – mit Filter, Maus und Tastatur bedienbar.",
    keywords: [
      "Navigator",
      "Baum",
      "Seitenleiste",
      "Liste",
      "Filtern",
      "Rechtsklick",
      "Kontextmenü",
      "Sidebar",
    ],
    body: `
## Die Bereiche

| Bereich | Inhalt |
| Credentials | globale Zugangsdaten; die Zahl dahinter nennt, wie viele es sind. Ein Klick auf die Überschrift klappt den Bereich auf und zu, ein Klick auf einen Eintrag öffnet ihn zum Bearbeiten. |
| Aktiv | alle Verbindungen mit offener Sitzung. Ein Klick wechselt zur Sitzung, die anderen laufen weiter. |
| Favoriten | Verbindungen, die Sie als Favorit markiert haben |
| Projekte | alle Projekte mit Ordnern und Verbindungen; Projekt-Credentials stehen in der Gruppe „Credentials“ des Projekts |

„leer“ hinter Credentials heißt: ohne Passwort bzw. Schlüssel. Ein farbiger Punkt an einer Verbindung zeigt den Zustand ihrer Sitzung.

## Filtern

Tippen Sie oben in das Feld „Filtern…“. Der Navigator zeigt dann „Suchergebnisse“ aus Name, Host und Notizen aller Verbindungen sowie passende Credentials. [[↓]] springt in die Treffer, [[Esc]] leert den Filter.

## Mit der Maus

- **Klick** wählt einen Eintrag aus; bei einer Verbindung mit Sitzung wechselt Olvande zu ihr.
- **Doppelklick** auf eine Verbindung verbindet – oder trennt eine bestehende Sitzung. Auf einem Projekt oder Ordner klappt er auf und zu.
- **Rechtsklick** zeigt alle Befehle: Verbinden, Eigenschaften, Duplizieren, Favoriten, Neues anlegen, Löschen. Ein Rechtsklick auf eine freie Fläche bietet das Anlegen an.
- **Ziehen** verschiebt Verbindungen und Ordner in einen anderen Ordner oder ein anderes Projekt.
- Die Schaltfläche „Neu…“ neben dem Filter legt Verbindungen, Ordner und Projekte an.

## Mit der Tastatur

| Taste | Wirkung |
| [[↑]] [[↓]] | vorheriger / nächster Eintrag |
| [[→]] | aufklappen bzw. zum nächsten Eintrag |
| [[←]] | zuklappen |
| [[Enter]] | Verbindung verbinden, Projekt oder Ordner auf- und zuklappen, Credentials öffnen |
| [[F2]] | Eigenschaften bearbeiten |
| [[Entf]] | löschen (mit Rückfrage) |
| [[Strg+B]] | Navigator ein- und ausblenden |
`,
    related: ["befehlssuche", "projekte", "ordner", "verbindungen", "credentials"],
  },
  {
    id: "befehlssuche",
    section: "funktionen",
    title: "Suchen & Befehle (Strg+K)",
    summary:
      "Ein Suchfeld für alles: Verbindungen, Projekte, Ordner, Befehle und Hilfeseiten – per Tastatur in Sekunden erreichbar.",
    keywords: [
      "Strg+K",
      "Befehlssuche",
      "Suchen",
      "Befehle",
      "Palette",
      "Schnellsuche",
      "Kommandos",
    ],
    body: `
## Öffnen

Drücken Sie [[Strg+K]] – das geht überall, auch in einem Terminal oder einer VNC-Sitzung. Ebenso öffnen es ein Klick auf „Verbindung suchen oder Befehl…“ in der Titelleiste und **Ansicht → Suchen & Befehle**. [[Esc]] schließt es wieder.

## Suchen

Tippen Sie ein oder mehrere Wörter. Jedes Wort muss vorkommen, die Reihenfolge ist gleich: „nord sql“ findet die Verbindung „sql01“ im Projekt „Nordwerk“. Gesucht wird in Namen, Hosts und Projektnamen. Mit [[↑]] und [[↓]] wählen Sie einen Treffer, [[Enter]] führt ihn aus.

## Die Gruppen

| Gruppe | [[Enter]] bewirkt |
| Verbindungen | verbindet – oder wechselt zur schon laufenden Sitzung |
| Projekte & Ordner | wählt das Projekt oder den Ordner im Navigator aus |
| Befehle | führt den Befehl aus, etwa „Neue SSH-Verbindung…“, „Einstellungen…“ oder „Tresor sperren“ |
| Hilfe | öffnet die Hilfeseite; die Gruppe erscheint, sobald Sie zwei Buchstaben getippt haben |
`,
    related: ["navigator", "tastenkuerzel", "sitzungen"],
  },
  {
    id: "projekte",
    section: "funktionen",
    title: "Projekte anlegen und bearbeiten",
    summary:
      "Ein Projekt fasst Ordner, Verbindungen und Credentials eines Kunden oder Standorts zusammen.",
    keywords: [
      "Projekt",
      "Kunde",
      "Mandant",
      "Projekt anlegen",
      "Projekt löschen",
      "Farbe",
      "Standort",
    ],
    body: `
## Anlegen

Wählen Sie **Datei → Neues Projekt…**, klicken Sie im Navigator auf „Neu…“ → „Neues Projekt…“ oder auf der Startseite auf „Neues Projekt“. Ist noch gar nichts angelegt, steht im Navigator „Erstes Projekt anlegen“.

## Die Felder

| Feld | Bedeutung |
| Name | Name im Navigator – meist der Kunde oder Standort |
| Farbe | farbige Markierung, damit Sie Projekte auf einen Blick unterscheiden |
| Standard-Credentials | werden an alle Ordner und Verbindungen des Projekts vererbt, die keine eigenen haben |
| Notizen | freier Text, zum Beispiel Ansprechpartner oder Wartungsfenster – nicht verschlüsselt |

„Standard-Credentials“ erscheint erst, wenn Sie ein bestehendes Projekt bearbeiten: Legen Sie zuerst das Projekt an, dann seine Credentials, und wählen Sie sie danach hier aus.

## Bearbeiten

Markieren Sie das Projekt und drücken Sie [[F2]] oder wählen Sie **Bearbeiten → Eigenschaften…**. Änderungen gelten erst mit „Speichern“.

## Projekt-Credentials

Rechtsklick auf das Projekt → „Neue Credentials (Projekt)…“ legt Zugangsdaten an, die nur in diesem Projekt auswählbar sind. Sie stehen im Navigator in der Gruppe „Credentials“ des Projekts. „Credentials…“ im Kontextmenü des Projekts zeigt sie alle in einer Liste.

## Löschen

Markieren Sie das Projekt und drücken Sie [[Entf]] oder wählen Sie **Bearbeiten → Löschen**.

!> Ein Projekt wird mit **allen** Ordnern, Verbindungen und Projekt-Credentials gelöscht; offene Sitzungen darin werden getrennt. Olvande fragt vorher nach.
`,
    related: ["begriffe", "ordner", "credentials", "vererbung"],
  },
  {
    id: "ordner",
    section: "funktionen",
    title: "Ordner",
    summary:
      "Ordner gliedern ein Projekt, lassen sich beliebig verschachteln und können eigene Credentials vererben.",
    keywords: [
      "Ordner",
      "Unterordner",
      "Gruppe",
      "verschachteln",
      "Ordner anlegen",
      "Ordner löschen",
      "Struktur",
    ],
    body: `
## Anlegen

Klicken Sie mit der rechten Maustaste auf das Projekt oder den Ordner, in dem der neue Ordner entstehen soll, und wählen Sie „Neuer Ordner…“. Olvande legt ihn dort an, wo Sie geklickt haben; bei einer Verbindung in deren Ordner. Dasselbe macht [[Strg+Umschalt+N]] oder **Datei → Neuer Ordner…** für den markierten Eintrag.

## Die Felder

| Feld | Bedeutung |
| Name | zum Beispiel „Server“, „Netzwerk“ oder ein Standort |
| Ablageort | Projekt und übergeordneter Ordner |
| Credentials | werden an Unterordner und Verbindungen vererbt, sofern dort nichts anderes gesetzt ist; „Geerbt“ nimmt die des übergeordneten Ordners bzw. Projekts |
| Notizen | freier Text – nicht verschlüsselt |

## Verschachteln

Ordner lassen sich beliebig tief ineinander legen. Zum Umsortieren ziehen Sie einen Ordner im Navigator auf einen anderen Ordner oder ein Projekt oder ändern seinen „Ablageort“. Alles, was darin liegt, zieht mit um.

## Löschen

Markieren Sie den Ordner und drücken Sie [[Entf]].

!> Ein Ordner wird mit allen Unterordnern und Verbindungen gelöscht. Olvande fragt vorher nach.
`,
    related: ["begriffe", "projekte", "vererbung", "navigator"],
  },
  {
    id: "verbindungen",
    section: "funktionen",
    title: "Verbindungen anlegen und bearbeiten",
    summary:
      "Der Editor einer Verbindung mit den Tabs „Allgemein“, der Verbindungsart und „Notizen“ – und was Sie sonst mit Verbindungen tun können.",
    keywords: [
      "Verbindung",
      "Verbindung anlegen",
      "Editor",
      "Host",
      "Port",
      "Eigenschaften",
      "Anmeldung",
    ],
    body: `
## Anlegen

Rechtsklick auf ein Projekt oder einen Ordner → „Neue Verbindung“ → Verbindungsart; die Verbindung kommt dorthin, wo Sie geklickt haben. Ebenso gehen **Datei → Neue Verbindung (Strg+N)** und [[Strg+N]] (dann fragt Olvande „Welche Art von Verbindung?“); sie schlagen das erste Projekt vor, den Ort ändern Sie im Editor unter „Ablageort“. In der Übersicht eines Projekts oder Ordners legt „Neue Verbindung“ sie direkt dort an.

## Tab „Allgemein“

| Feld | Bedeutung |
| Name | Anzeigename im Navigator; leer = der Host |
| Host | Rechnername oder IP-Adresse; bei seriellen Verbindungen „Schnittstelle“, bei Web „URL“ |
| Port | nur nötig, wenn der Dienst nicht auf dem Standardport läuft (siehe [Standardports](ports)) |
| Ablageort | Projekt und Ordner; bestimmt auch, welche Credentials geerbt werden |
| Anmeldung | womit sich Olvande anmeldet (siehe unten) |
| Als Favorit anzeigen | zeigt die Verbindung zusätzlich unter „Favoriten“ |

## Die zwei Arten der Anmeldung

- **Credentials:** Sie wählen gespeicherte Zugangsdaten aus oder lassen „Geerbt: …“ stehen, dann gelten die des Ordners bzw. Projekts. Mit „Neu“ legen Sie gleich neue an. Mehrere Verbindungen können dieselben Credentials nutzen.
- **Benutzername & Passwort:** Sie tragen die Anmeldung direkt ein. Sie gilt nur für diese eine Verbindung.

Telnet- und serielle Verbindungen haben keine Anmeldung; dort melden Sie sich im Terminal an.

## Tab der Verbindungsart

Der zweite Tab heißt wie die Verbindungsart („SSH“, „Remotedesktop“, „Web“ …) und enthält ihre Einstellungen. Jedes Fragezeichen erklärt die Einstellung; alle stehen auch unter [Alle Verbindungseinstellungen](einstellungen-referenz).

## Tab „Notizen“

Freier Text für Hinweise, Ansprechpartner und Besonderheiten. Notizen sind nicht verschlüsselt, werden aber beim Filtern im Navigator durchsucht.

## Weitere Aktionen

| Aktion | So geht es |
| Bearbeiten | [[F2]], **Bearbeiten → Eigenschaften…** oder „Eigenschaften (F2)“ über der Sitzung |
| Duplizieren | [[Strg+D]] oder **Bearbeiten → Duplizieren** |
| Favorit | **Bearbeiten → Favorit umschalten** oder Rechtsklick → „Zu Favoriten“ |
| Verschieben | im Navigator ziehen oder „Ablageort“ ändern |
| Löschen | [[Entf]] oder **Bearbeiten → Löschen** |

Änderungen gelten erst mit „Speichern“; eine laufende Sitzung übernimmt sie beim nächsten Verbinden.
`,
    related: ["sitzungen", "einstellungen-referenz", "credentials", "wie-erste-verbindung"],
  },
  {
    id: "credentials",
    section: "funktionen",
    title: "Credentials (Zugangsdaten)",
    summary:
      "Gespeicherte Anmeldungen aus Benutzername mit Passwort oder SSH-Schlüssel – global oder für ein Projekt, verschlüsselt im Tresor.",
    keywords: [
      "Credentials",
      "Zugangsdaten",
      "Anmeldedaten",
      "Passwort",
      "Benutzername",
      "Login",
      "Kennwort",
    ],
    body: `
## Anlegen

- **Global** (in allen Projekten auswählbar): Rechtsklick auf eine freie Fläche des Navigators → „Neue Credentials (global)…“, das Plus neben der Überschrift „Credentials“ oder **Extras → Credentials…** → „Neu“.
- **Für ein Projekt** (nur dort auswählbar): Rechtsklick auf das Projekt → „Neue Credentials (Projekt)…“.
- **Aus dem Verbindungseditor:** „Neu“ neben der Auswahl unter „Anmeldung“.

## Wo sie stehen

Globale Credentials stehen oben im Navigator im Bereich „Credentials“, Projekt-Credentials in der Gruppe „Credentials“ ihres Projekts. **Extras → Credentials…** zeigt alle in einer Liste, wahlweise global oder für ein Projekt.

## Die Felder

| Feld | Bedeutung |
| Bezeichnung | Name in Listen, etwa „Domänen-Admin Nord“ oder „root Webserver“ |
| Art | „Benutzer + Passwort“ für die meisten Zugänge (auch RDP und VNC), „SSH-Schlüssel“ für die Anmeldung mit privatem Schlüssel bei SSH und SFTP |
| Gültig für | „Global (alle Projekte)“ oder ein Projekt |
| Benutzername | Anmeldename auf dem Zielsystem, für Windows-Domänen DOMÄNE\\benutzer oder benutzer@domäne |
| Passwort | wird verschlüsselt gespeichert; leer lassen behält das bisherige |
| Privater Schlüssel, Passphrase des Schlüssels | nur bei „SSH-Schlüssel“, siehe [SSH-Schlüssel und Passphrasen](ssh-schluessel) |
| Notizen | freier Text – nicht verschlüsselt |

## Passwort ansehen oder ändern

Klicken Sie auf die Credentials im Navigator. Das Augensymbol im Feld „Passwort“ zeigt das gespeicherte Passwort; zum Ändern tippen Sie das neue ein und klicken auf „Speichern“. Alle Verbindungen, die diese Credentials nutzen, melden sich ab dem nächsten Verbinden damit an.

## Löschen

Rechtsklick auf die Credentials → „Löschen“, oder in **Extras → Credentials…** die Schaltfläche „Löschen“ neben dem Eintrag. Verbindungen, die sie genutzt haben, fragen beim nächsten Verbinden nach einer Anmeldung.
`,
    related: ["vererbung", "ssh-schluessel", "anmeldedialog", "wie-passwort-aendern"],
  },
  {
    id: "ssh-schluessel",
    section: "funktionen",
    title: "SSH-Schlüssel und Passphrasen",
    summary:
      "Private Schlüssel liegen verschlüsselt im Tresor; die Passphrase speichern Sie mit oder geben sie beim Verbinden ein.",
    keywords: [
      "SSH-Schlüssel",
      "Passphrase",
      "privater Schlüssel",
      "öffentlicher Schlüssel",
      "OpenSSH",
      "PuTTY",
      "ppk",
      "PEM",
    ],
    body: `
## Schlüssel speichern

Legen Sie Credentials der Art „SSH-Schlüssel“ an. Im Feld „Privater Schlüssel (OpenSSH, PEM oder PuTTY .ppk)“ haben Sie zwei Wege:

- **Einfügen:** Öffnen Sie die Schlüsseldatei in einem Texteditor und fügen Sie den ganzen Inhalt ein, von \`-----BEGIN …\` bis \`-----END …\`.
- **Laden:** Liegen Schlüssel in Ihrem Ordner \`~/.ssh\`, stehen sie unter „Aus .ssh laden:“ zum Anklicken bereit.

Olvande versteht Schlüssel im OpenSSH-Format, als PEM oder PKCS#8 und PuTTY-Dateien (.ppk). Der Schlüssel wird verschlüsselt im Tresor gespeichert; die Datei brauchen Sie danach nicht mehr.

## Die Passphrase

- **Mitspeichern:** Tragen Sie sie unter „Passphrase des Schlüssels“ ein. Olvande speichert sie verschlüsselt und fragt nie wieder.
- **Beim Verbinden fragen:** Lassen Sie das Feld leer. Beim Verbinden erscheint „Schlüssel entsperren“ mit dem Feld „Passphrase für …“. Mit „Passphrase im Tresor speichern“ merkt sich Olvande sie ab dann.

Ist eine gespeicherte Passphrase falsch, fragt Olvande beim Verbinden erneut nach.

## Der öffentliche Schlüssel auf dem Server

Der Server lässt Sie nur herein, wenn er den passenden öffentlichen Schlüssel kennt. Er steht in der Datei mit der Endung \`.pub\` und gehört als eine Zeile in \`~/.ssh/authorized_keys\` des Benutzers auf dem Server. Schritt für Schritt: [… mich mit einem SSH-Schlüssel anmelden](wie-ssh-schluessel).
`,
    related: ["credentials", "ssh", "wie-ssh-schluessel"],
  },
  {
    id: "anmeldedialog",
    section: "funktionen",
    title: "Anmeldung beim Verbinden",
    summary:
      "Fehlt einer SSH-, SFTP- oder Remotedesktop-Verbindung eine verwendbare Anmeldung, fragt Olvande beim Verbinden danach.",
    keywords: [
      "Anmeldung",
      "Anmeldedialog",
      "Login",
      "Passwortabfrage",
      "Anmelden an",
      "speichern",
      "fehlgeschlagen",
    ],
    body: `
## Wann Olvande fragt

Bei SSH, SFTP und Remotedesktop fragt Olvande vor dem Verbinden, wenn keine Credentials gefunden werden – weder eigene noch geerbte – oder wenn den gefundenen Credentials Passwort, Schlüssel oder Benutzername fehlen. VNC und Web fragen erst, wenn der Server es verlangt; Telnet und seriell melden sich im Terminal an.

## Der Dialog

Der Dialog „Anmelden an …“ hat die Felder „Benutzername“ und „Passwort“. Darunter wählen Sie, wie lange die Eingabe gilt:

- **Mit Haken** bei „Im Tresor für diese Verbindung speichern“: Olvande speichert Benutzername und Passwort verschlüsselt als eigene Anmeldung dieser Verbindung und fragt nicht wieder.
- **Ohne Haken:** Die Eingabe gilt nur, bis Sie Olvande beenden.

Klicken Sie auf „Verbinden“. Bei einem SSH-Schlüssel mit Passphrase heißt der Dialog „Schlüssel entsperren“ und fragt nur nach der Passphrase.

## Wenn die Anmeldung fehlschlägt

Die Sitzung zeigt „Verbindung fehlgeschlagen“ mit der Meldung des Servers und den Schaltflächen „Neu verbinden“, „Anmeldedaten…“ und „Schließen“. Mit „Anmeldedaten…“ geben Sie die Anmeldung neu ein. Dauerhaft beheben Sie es in den Credentials oder der Verbindung – siehe [Warum fragt Olvande beim Verbinden nach einem Passwort?](faq-passwort-abfrage).
`,
    related: ["credentials", "vererbung", "sitzungen"],
  },
  {
    id: "sitzungen",
    section: "funktionen",
    title: "Sitzungen: verbinden, wechseln, trennen",
    summary:
      "Jede Verbindung öffnet ihre Sitzung in einem Tab; Sie wechseln zwischen ihnen, trennen sie oder verbinden neu.",
    keywords: [
      "Sitzung",
      "Tab",
      "verbinden",
      "trennen",
      "neu verbinden",
      "wechseln",
      "Zustand",
      "Session",
    ],
    body: `
## Verbinden

Doppelklick auf die Verbindung im Navigator, [[Enter]], Rechtsklick → „Verbinden“, **Verbindung → Verbinden** oder [[Strg+K]] und der Name. Jede Verbindung hat höchstens eine Sitzung: Verbinden Sie eine schon offene Verbindung, wechselt Olvande zu ihrem Tab.

## Tabs

Jede Sitzung hat einen Tab. Ein Klick wechselt zu ihr, [[Strg+Tab]] und [[Strg+Umschalt+Tab]] blättern durch die Tabs. Sitzungen in anderen Tabs laufen weiter; sie stehen auch im Navigator unter „Aktiv“.

Über der Sitzung zeigt eine Kopfzeile Projekt und Ordner der Verbindung und die Schaltfläche „Eigenschaften (F2)“.

## Die Zustände

| Punkt | Zustand |
| gelb, pulsierend | Verbindung wird aufgebaut |
| grün | verbunden |
| grau | getrennt |
| rot | Fehler – die Meldung steht in der Sitzung |

## Trennen

Das × im Tab, ein Klick mit der mittleren Maustaste auf den Tab, „Trennen“ in der Tab-Leiste, [[Strg+Umschalt+W]] oder **Verbindung → Trennen**. **Verbindung → Alle Sitzungen trennen** schließt alle auf einmal.

## Neu verbinden

„Neu verbinden“ in der Tab-Leiste oder **Verbindung → Neu verbinden** baut die Sitzung neu auf – etwa nach einer Änderung der Einstellungen. Endet eine Sitzung, zeigt sie „Verbindung getrennt“ oder „Verbindung fehlgeschlagen“ mit „Neu verbinden“ und „Schließen“.

> Sperren des Tresors und Beenden von Olvande trennen alle Sitzungen.
`,
    related: ["vollbild", "navigator", "anmeldedialog"],
  },
  {
    id: "vollbild",
    section: "funktionen",
    title: "Vollbild",
    summary:
      "F11 zeigt die aktuelle Sitzung auf dem ganzen Bildschirm; eine Leiste am oberen Rand führt wieder hinaus.",
    keywords: ["Vollbild", "ganzer Bildschirm", "Vollbildmodus", "Leiste", "Fullscreen"],
    body: `
## Vollbild einschalten

Drücken Sie [[F11]], wählen Sie **Ansicht → Vollbild** oder klicken Sie in der Tab-Leiste auf „Vollbild (F11)“. Titelleiste, Navigator und Tabs verschwinden; die Sitzung füllt den ganzen Bildschirm.

## Die Leiste am oberen Rand

Führen Sie die Maus ganz an den oberen Bildschirmrand. Eine Leiste erscheint mit dem Namen der Verbindung und den Schaltflächen „Neu verbinden“, „Vollbild beenden“ und „Trennen“. Sie verschwindet wieder, wenn Sie die Maus wegbewegen.

## Vollbild beenden

[[F11]] oder „Vollbild beenden“ in der Leiste.

## Remotedesktop im Vollbild

Im Remotedesktop gehen die Tasten an den entfernten Rechner. Dort gilt:

- [[Strg+Alt+Pause]] schaltet das Vollbild ein und aus.
- [[Strg+Alt+←]] oder [[Strg+Alt+→]] gibt die Tastatur an Olvande zurück, etwa für [[F11]].
- Ob Tastenkombinationen wie [[Alt+Tab]] und die Windows-Taste auf dem entfernten Rechner wirken, bestimmt die Einstellung „Windows-Tastenkombinationen (Alt+Tab, Win …)“ der Verbindung. Voreingestellt ist „Nur im Vollbild an Remote“.
`,
    related: ["sitzungen", "rdp"],
  },
  {
    id: "import",
    section: "funktionen",
    title: "Import aus Royal TS",
    summary:
      "Übernimmt Ordner und Verbindungen aus einem Royal-TS-Dokument – mit Vorschau, Wahl der Credentials und des Zielprojekts.",
    keywords: ["Import", "Royal TS", "importieren", "rtsz", "rtsx", "übernehmen", "Vorschau"],
    body: `
## Die Schritte

1. Wählen Sie **Datei → Aus Royal TS importieren…**.
2. Wählen Sie das Royal-TS-Dokument (\`.rtsz\` oder \`.rtsx\`) in der Dateiliste aus oder ziehen Sie es aus dem Dateimanager in den Dialog.
3. Olvande zeigt eine Vorschau: wie viele Verbindungen je Verbindungsart, wie viele Ordner und Credentials übernommen werden, und was nicht unterstützt wird.
4. Wählen Sie unter „Credentials“: „Aus Royal TS übernehmen“ nimmt die Benutzernamen aus dem Dokument und fragt das Passwort beim ersten Verbinden. „Für alle: …“ weist vorhandene Credentials allen Verbindungen ohne eigene Angaben zu.
5. Wählen Sie unter „Ziel“ ein neues Projekt mit dem Namen des Dokuments oder ein bestehendes Projekt.
6. Klicken Sie auf „… Verbindungen importieren“. Olvande meldet, wie viele Verbindungen, Ordner und Credentials angelegt wurden.

## Was übernommen wird

| Was | übernommen? |
| Ordnerstruktur | ja |
| Verbindungen mit Name, Host, Port und Verbindungsart | ja, soweit Olvande die Art kennt |
| Benutzernamen | ja |
| Passwörter | nein – Royal TS speichert sie verschlüsselt |
| nicht unterstützte Einträge | nein; die Vorschau nennt sie |

> Ist das Dokument mit einem Kennwort geschützt, speichern Sie es in Royal TS zuerst ohne Dokumentkennwort.
`,
    related: ["wie-royalts", "credentials", "anmeldedialog"],
  },
  {
    id: "sicherung",
    section: "funktionen",
    title: "Datensicherung",
    summary:
      "„Sicherung jetzt erstellen“ speichert Ihren ganzen Datenbestand in eine Datei – Passwörter bleiben darin verschlüsselt.",
    keywords: [
      "Sicherung",
      "Backup",
      "sichern",
      "Datensicherung",
      "Sicherungsordner",
      "Export",
      "Kopie",
    ],
    body: `
Die Sicherung finden Sie unter **Extras → Einstellungen…** im Abschnitt „Datensicherung & Übertragung“.

## Der Sicherungsordner

Ohne eigene Wahl sichert Olvande in den Ordner „Olvande-Sicherungen“ in Ihrem Dokumente-Ordner (meist \`~/Dokumente/Olvande-Sicherungen\`); die Einstellungen zeigen dann „Dokumente/Olvande-Sicherungen (Standard)“. Mit „Ändern…“ wählen Sie einen anderen Ordner, zum Beispiel auf einem Netzlaufwerk.

## Sicherung erstellen

Klicken Sie auf „Sicherung jetzt erstellen“. Olvande meldet „Sicherung erstellt:“ mit dem Pfad der Datei. Ihr Name enthält Datum und Uhrzeit: \`vantorel-JJJJ-MM-TT_HH-MM.db\`, zum Beispiel \`vantorel-2026-03-06_16-30.db\`. So bleiben ältere Sicherungen erhalten; nur eine zweite Sicherung in derselben Minute ersetzt die erste.

## Was darin steht

Die Sicherung enthält alle Projekte, Ordner, Verbindungen, Credentials und bestätigten Hostschlüssel. Passwörter, Passphrasen und Schlüssel bleiben darin mit dem Master-Passwort verschlüsselt, das zur Zeit der Sicherung galt. Zum Wiederherstellen brauchen Sie genau dieses Passwort.

Nicht enthalten sind die Einstellungen dieses Rechners (etwa „Automatisch sperren“) und das Entsperren mit der Desktop-Anmeldung.

!> Olvande sichert nicht automatisch. Erstellen Sie regelmäßig selbst eine Sicherung – siehe [… regelmäßig sichern](wie-regelmaessig-sichern).
`,
    related: ["wiederherstellen", "wie-uebertragen", "tresor"],
  },
  {
    id: "wiederherstellen",
    section: "funktionen",
    title: "Sicherung wiederherstellen",
    summary:
      "Ersetzt den ganzen Datenbestand durch den Stand einer Sicherung – aus den Einstellungen oder schon beim ersten Start.",
    keywords: [
      "wiederherstellen",
      "Restore",
      "einspielen",
      "zurückholen",
      "Daten übernehmen",
      "Backup laden",
    ],
    body: `
## Die zwei Wege

- **Aus den Einstellungen:** **Extras → Einstellungen…**, Abschnitt „Datensicherung & Übertragung“, „Wiederherstellen…“.
- **Beim ersten Start:** Auf dem Bildschirm „Tresor einrichten“ klicken Sie auf „Stattdessen Daten aus einer Sicherung übernehmen…“ – so übernehmen Sie Ihre Daten auf einem neuen Rechner.

## Die Schritte

1. Wählen Sie im Dialog „Sicherung wiederherstellen“ die Sicherungsdatei (\`.db\`) aus.
2. Olvande zeigt, wie viele Projekte, Ordner, Verbindungen und Credentials sie enthält. Mit „Andere Datei wählen“ nehmen Sie eine andere.
3. Klicken Sie auf „Aktuelle Daten ersetzen“ (beim ersten Start „Wiederherstellen“).
4. Entsperren Sie den Tresor mit dem Master-Passwort, das zur Zeit der Sicherung galt.

## Was danach gilt

!> Der ganze Datenbestand wird durch die Sicherung ersetzt; es wird nichts zusammengeführt. Was Sie seit der Sicherung angelegt oder geändert haben, ist danach nicht mehr sichtbar.

- Vorher trennt Olvande alle Sitzungen und legt von den bisherigen Daten automatisch eine Kopie im Datenordner an (\`vantorel-vor-wiederherstellung-….db\`, siehe [Speicherorte](speicherorte)). Die Meldung nach dem Wiederherstellen nennt ihren Pfad.
- Das Entsperren mit der Desktop-Anmeldung müssen Sie in den Einstellungen neu einschalten.
`,
    related: ["sicherung", "wie-uebertragen"],
  },
  {
    id: "einstellungen",
    section: "funktionen",
    title: "Einstellungen",
    summary:
      "Die Einstellungen des Programms unter Extras → Einstellungen… (Strg+,) – jede Änderung gilt sofort.",
    keywords: ["Einstellungen", "Optionen", "Konfiguration", "Strg+,", "Extras", "Vorgaben"],
    body: `
Öffnen Sie **Extras → Einstellungen…** oder drücken Sie [[Strg+,]]. Jede Änderung gilt sofort; es gibt keinen „Speichern“-Knopf. Schließen Sie den Dialog mit [[Esc]] oder dem × oben rechts.

| Abschnitt | Was Sie dort einstellen |
| Desktop-Anmeldung | Tresor beim Start ohne Master-Passwort öffnen – [Entsperren mit der Desktop-Anmeldung](windows-anmeldung) |
| Automatisch sperren | Zeit ohne Eingabe, nach der der Tresor sperrt – [Automatisch sperren](auto-sperre) |
| Web-Verbindungen | Web-Verbindungen im Standardbrowser statt in Olvande öffnen – [Web-Oberflächen](web) |
| Datensicherung & Übertragung | Sicherungsordner, „Sicherung jetzt erstellen“, „Wiederherstellen…“ – [Datensicherung](sicherung) |
| Master-Passwort ändern | neues Master-Passwort festlegen – [Master-Passwort ändern](master-passwort-aendern) |

Die Einstellungen gelten für diesen Rechner. Einstellungen einzelner Verbindungen stehen dagegen in der Verbindung selbst, siehe [Alle Verbindungseinstellungen](einstellungen-referenz).
`,
    related: ["windows-anmeldung", "auto-sperre", "master-passwort-aendern", "sicherung"],
  },
  {
    id: "master-passwort-aendern",
    section: "funktionen",
    title: "Master-Passwort ändern",
    summary:
      "Legen Sie unter Extras → Einstellungen… ein neues Master-Passwort fest; alle gespeicherten Zugangsdaten bleiben nutzbar.",
    keywords: [
      "Master-Passwort ändern",
      "Passwort wechseln",
      "neues Master-Passwort",
      "Kennwort ändern",
      "Tresor",
    ],
    body: `
1. Öffnen Sie **Extras → Einstellungen…** und gehen Sie zum Abschnitt „Master-Passwort ändern“.
2. Tragen Sie unter „Aktuelles Passwort“ Ihr bisheriges Master-Passwort ein.
3. Tragen Sie unter „Neues Passwort“ das neue ein – mindestens 8 Zeichen – und wiederholen Sie es unter „Wiederholen“.
4. Klicken Sie auf „Passwort ändern“. Olvande meldet „Master-Passwort geändert.“

## Was bleibt

- Alle gespeicherten Passwörter, Passphrasen und Schlüssel bleiben nutzbar; Olvande verschließt nur den Tresorschlüssel neu.
- Das Entsperren mit der Desktop-Anmeldung bleibt eingeschaltet.
- **Ältere Sicherungen** brauchen weiterhin das alte Master-Passwort. Erstellen Sie nach der Änderung gleich eine neue [Sicherung](sicherung).

> Ein gutes Master-Passwort ist lang und nur für Olvande in Gebrauch, etwa ein Satz aus vier, fünf zufälligen Wörtern.
`,
    related: ["tresor", "sicherung"],
  },
  {
    id: "autostart",
    section: "funktionen",
    title: "Autostart und Infobereich",
    summary:
      "Das Symbol im Infobereich holt Olvande nach vorn, startet es auf Wunsch beim Anmelden und beendet es.",
    keywords: [
      "Autostart",
      "Infobereich",
      "Tray",
      "Symbol",
      "Taskleiste",
      "beenden",
      "Hintergrund",
    ],
    body: `
## Das Symbol im Infobereich

Solange Olvande läuft, zeigt der Infobereich Ihres Desktops (neben Uhr und Netzwerk) sein Symbol. Ein Klick darauf holt das Fenster nach vorn. Das Menü des Symbols bietet:

| Eintrag | Wirkung |
| Olvande Corvantis öffnen | zeigt das Fenster und holt es nach vorn |
| Beim Anmelden starten | Olvande startet, wenn Sie sich am Desktop anmelden (mit Haken = an) |
| Beenden | beendet Olvande mit allen Sitzungen |

> Zeigt Ihr Desktop keinen Infobereich (etwa GNOME ohne die Erweiterung „AppIndicator“), fehlt das Symbol; Olvande funktioniert trotzdem.

## Beim Anmelden starten

Mit „Beim Anmelden starten“ legt Olvande einen Autostart-Eintrag in Ihrem Benutzerkonto an (\`~/.config/autostart/com.vantorel.app.desktop\`); ein erneuter Klick entfernt ihn.

## Fenster schließen

!> Schließen Sie das Fenster, endet Olvande mit allen Sitzungen – es läuft nicht im Hintergrund weiter. Wollen Sie das Fenster nur aus dem Weg haben, minimieren Sie es.
`,
    related: ["hauptfenster", "windows-anmeldung"],
  },
];
