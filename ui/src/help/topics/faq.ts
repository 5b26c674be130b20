import type { HelpTopic } from "../helpTopic";

export const faqTopics: HelpTopic[] = [
  {
    id: "faq-master-vergessen",
    section: "faq",
    title: "Ich habe mein Master-Passwort vergessen. Was nun?",
    summary:
      "Das Master-Passwort lässt sich nicht zurücksetzen. Je nach Lage kommen Sie über die Desktop-Anmeldung oder eine Sicherung weiter.",
    keywords: [
      "Master-Passwort vergessen",
      "Passwort vergessen",
      "zurücksetzen",
      "kein Zugang",
      "ausgesperrt",
      "Notfall",
    ],
    body: `
Niemand kann das Master-Passwort zurücksetzen oder die Zugangsdaten ohne es entschlüsseln – auch nicht der Hersteller. Was Ihnen bleibt, hängt von Ihrer Lage ab:

| Lage | Was Sie tun können |
| Das Entsperren mit der Desktop-Anmeldung ist eingeschaltet | Olvande öffnet den Tresor weiterhin ohne Passwort, und Sie können wie gewohnt arbeiten. Ein neues Master-Passwort lässt sich aber nur mit dem alten festlegen. Übertragen Sie deshalb bald die Zugangsdaten aus Ihren Credentials (Augensymbol im Feld „Passwort“) in einen Passwortmanager und richten Sie Olvande danach mit einem neuen Master-Passwort neu ein. |
| Sie haben eine Sicherung, deren Master-Passwort Sie kennen | Stellen Sie diese Sicherung wieder her (siehe [Sicherung wiederherstellen](wiederherstellen)) und entsperren Sie mit dem Passwort von damals. Änderungen seit der Sicherung tragen Sie neu ein. |
| Weder noch | Die gespeicherten Passwörter und Schlüssel sind verloren. Projekte, Ordner, Verbindungen und Benutzernamen stehen zwar unverschlüsselt in der Datenbank, lassen sich ohne Tresor aber nicht öffnen. Sie müssen Olvande neu einrichten und die Zugangsdaten neu erfassen. |

Zum Neueinrichten beenden Sie Olvande und benennen den Datenordner um (siehe [Speicherorte](speicherorte)); beim nächsten Start zeigt Olvande wieder „Tresor einrichten“.

> Vorbeugen: Bewahren Sie das Master-Passwort in einem Passwortmanager oder versiegelt an einem sicheren Ort auf, und erstellen Sie regelmäßig [Sicherungen](sicherung).
`,
    related: ["tresor", "wiederherstellen", "windows-anmeldung"],
  },
  {
    id: "faq-sperre-trennt",
    section: "faq",
    title: "Warum sind nach dem Sperren alle Sitzungen weg?",
    summary:
      "Das Sperren des Tresors trennt jede Sitzung; wollen Sie nur den Bildschirm sperren, nehmen Sie die Bildschirmsperre des Desktops.",
    keywords: [
      "Sitzungen weg",
      "getrennt",
      "Sperren trennt",
      "Strg+L",
      "Bildschirmsperre",
      "Verbindung verloren",
    ],
    body: `
Beim Sperren des Tresors – mit [[Strg+L]], **Datei → Tresor sperren**, der Statusleiste oder automatisch – trennt Olvande **alle** Sitzungen. Das ist Absicht: Ein gesperrter Tresor soll bedeuten, dass niemand mehr mit Ihren Zugangsdaten arbeiten kann, auch nicht in einem noch offenen Terminal.

Wollen Sie nur kurz den Platz verlassen und danach weiterarbeiten, sperren Sie stattdessen den ganzen Bildschirm mit der Bildschirmsperre Ihres Desktops (meist [[Super+L]]). Olvande und alle Sitzungen laufen dann weiter.

Nach dem Entsperren öffnen Sie die benötigten Sitzungen neu, am schnellsten über [[Strg+K]].
`,
    related: ["wie-sperren", "auto-sperre"],
  },
  {
    id: "faq-auto-sperre",
    section: "faq",
    title: "Der Tresor sperrt sich nicht automatisch – warum?",
    summary:
      "Offene Sitzungen, das Entsperren mit der Desktop-Anmeldung oder die Auswahl „Nie“ verhindern das automatische Sperren.",
    keywords: ["sperrt nicht", "automatisch sperren", "Auto-Sperre", "bleibt offen", "Inaktivität"],
    body: `
Prüfen Sie diese drei Gründe:

1. **Eine Sitzung ist offen.** Solange auch nur eine Sitzung offen ist – egal ob verbunden oder getrennt –, sperrt Olvande nie von selbst. Die Wartezeit beginnt erst, wenn der letzte Tab geschlossen ist.
2. **Das Entsperren mit der Desktop-Anmeldung ist eingeschaltet.** Dann hat „Automatisch sperren“ keine Wirkung; der Abschnitt in den Einstellungen weist darauf hin.
3. **Die Auswahl steht auf „Nie“.** Sehen Sie unter **Extras → Einstellungen…** im Abschnitt „Automatisch sperren“ nach.

Jede Maus- oder Tastatureingabe im Fenster von Olvande startet die Wartezeit neu.
`,
    related: ["auto-sperre"],
  },
  {
    id: "faq-passwort-abfrage",
    section: "faq",
    title: "Warum fragt Olvande beim Verbinden nach einem Passwort?",
    summary:
      "Die Verbindung hat weder eigene noch geerbte Credentials mit Passwort – so beheben Sie das dauerhaft.",
    keywords: [
      "Passwortabfrage",
      "fragt nach Passwort",
      "Anmelden an",
      "immer wieder",
      "Credentials fehlen",
    ],
    body: `
Olvande fragt bei SSH, SFTP und Remotedesktop vor dem Verbinden nach, wenn es keine verwendbare Anmeldung findet:

- Die Verbindung hat keine eigenen Credentials, und weder ihre Ordner noch das Projekt vererben welche.
- Die gefundenen Credentials haben kein Passwort bzw. keinen Schlüssel (im Navigator steht „leer“) oder keinen Benutzernamen.

## So beheben Sie es

- **Einmalig:** Setzen Sie im Dialog den Haken bei „Im Tresor für diese Verbindung speichern“. Dann fragt Olvande bei dieser Verbindung nicht wieder.
- **Für viele Verbindungen:** Hinterlegen Sie Credentials am Projekt oder Ordner – siehe [… eine Anmeldung für alle Server eines Kunden nutzen](wie-gleiche-anmeldung).
- **Credentials ergänzen:** Öffnen Sie die „leeren“ Credentials und tragen Sie Passwort bzw. Schlüssel ein.

Welche Credentials eine Verbindung erbt, zeigt ihr Editor unter „Anmeldung“: „Geerbt: keine – beim Verbinden abfragen“ heißt, dass nichts gefunden wurde. Die Suchreihenfolge steht unter [Vererbung von Credentials](vererbung).
`,
    related: ["vererbung", "anmeldedialog", "wie-gleiche-anmeldung"],
  },
  {
    id: "faq-hostschluessel",
    section: "faq",
    title: "„Hostschlüssel hat sich geändert!“ – ist das gefährlich?",
    summary:
      "Meist steckt eine Neuinstallation dahinter, es kann aber auch ein Angriff sein – klären Sie es, bevor Sie vertrauen.",
    keywords: [
      "Hostschlüssel geändert",
      "Warnung",
      "gefährlich",
      "Angriff",
      "Man-in-the-Middle",
      "neu installiert",
    ],
    body: `
Meistens ist die Warnung harmlos. Typische Gründe:

- Der Server wurde neu installiert oder durch einen neuen ersetzt.
- Der SSH-Dienst wurde neu eingerichtet und hat neue Schlüssel erzeugt.
- Hinter der IP-Adresse steht inzwischen ein anderes Gerät.
- Ein Cluster oder Load-Balancer verteilt die Verbindung auf verschiedene Server.

Es kann aber auch bedeuten, dass sich jemand zwischen Sie und den Server geschaltet hat, um Ihr Passwort und Ihre Eingaben mitzulesen (Man-in-the-Middle).

!> Vertrauen Sie dem neuen Schlüssel erst, wenn Sie den Grund kennen und den Fingerabdruck verglichen haben. Bis dahin klicken Sie „Abbrechen“ – dann wird nichts gesendet.

Das Vorgehen Schritt für Schritt: [… mit einem Server verbinden, dessen Hostschlüssel sich geändert hat](wie-hostschluessel).
`,
    related: ["hostschluessel"],
  },
  {
    id: "faq-rdp-nla",
    section: "faq",
    title: "Remotedesktop meldet einen Anmelde- oder NLA-Fehler.",
    summary:
      "Prüfen Sie Benutzername, Domäne und Passwort; NLA schalten Sie nur für sehr alte Systeme ab.",
    keywords: [
      "NLA",
      "Anmeldung fehlgeschlagen",
      "CredSSP",
      "Remotedesktop Fehler",
      "RDP Fehler",
      "Passwort abgelaufen",
    ],
    body: `
## Anmeldung prüfen

- **Passwort:** Meldet die Sitzung „Anmeldung fehlgeschlagen – bitte Benutzername und Passwort prüfen.“, klicken Sie auf „Anmeldedaten…“ und geben Sie die Anmeldung neu ein. Stimmt sie dann, korrigieren Sie sie dauerhaft in den Credentials.
- **Domäne:** Für ein Domänenkonto gehört die Domäne in den Benutzernamen oder in das Feld „Domäne“, siehe [… an einer Domäne anmelden](wie-rdp-domaene). Für ein lokales Konto lassen Sie das Feld leer.
- **Abgelaufenes Passwort:** „Das Passwort ist abgelaufen oder muss geändert werden.“ Ändern Sie es auf anderem Weg (etwa an der Konsole oder über einen Kollegen) und tragen Sie das neue ein.
- **Nicht erreichbar:** „Der Server ist nicht erreichbar oder Remotedesktop ist dort nicht aktiviert.“ Prüfen Sie Host, Port 3389 und ob Remotedesktop auf dem Rechner eingeschaltet ist.

## NLA

„Authentifizierung auf Netzwerkebene (NLA)“ prüft die Anmeldung, bevor der Server einen Desktop aufbaut. Das ist sicherer und bei aktuellen Windows-Servern Standard.

!> Schalten Sie NLA nur für sehr alte Systeme ab (etwa Windows XP oder Server 2003), die es nicht können. Bei aktuellen Servern beheben Sie die Ursache lieber, statt NLA abzuschalten.
`,
    related: ["rdp", "anmeldedialog"],
  },
  {
    id: "faq-rdp-klein",
    section: "faq",
    title: "Der Remotedesktop wirkt nach dem Verkleinern winzig oder unscharf.",
    summary:
      "Das Bild wird verkleinert dargestellt; neu verbinden passt die Auflösung an, eine feste Auflösung hält sie gleich.",
    keywords: [
      "winzig",
      "unscharf",
      "klein",
      "skalieren",
      "Auflösung",
      "Smart Sizing",
      "verschwommen",
    ],
    body: `
Ist der entfernte Desktop größer als der Platz im Fenster, verkleinert Olvande das Bild („Beim Verkleinern skalieren“, voreingestellt an). Dann wirkt Schrift klein und etwas unscharf.

So bekommen Sie wieder ein scharfes Bild:

- **Neu verbinden:** Steht „Auflösung“ auf „An Fenster anpassen“, passt sich der entfernte Desktop nach einer Größenänderung an. Manche Server können das während der Sitzung nicht; dann klicken Sie auf „Neu verbinden“, und die Sitzung startet in der Größe des aktuellen Fensters.
- **Feste Auflösung:** Wählen Sie unter „Auflösung“ eine feste Größe wie 1280 × 720, die in Ihr Fenster passt. Sie bleibt gleich, egal wie groß das Fenster ist.
- **Vollbild:** Mit [[F11]] bekommt die Sitzung den ganzen Bildschirm.

Schalten Sie „Beim Verkleinern skalieren“ aus, schneidet Olvande einen zu großen Desktop ab, statt ihn zu verkleinern.
`,
    related: ["rdp"],
  },
  {
    id: "faq-strg-c",
    section: "faq",
    title: "Strg+C kopiert im Terminal nicht.",
    summary:
      "Im Terminal bricht Strg+C den laufenden Befehl ab; kopieren Sie mit Strg+Umschalt+C und fügen Sie mit Strg+Umschalt+V ein.",
    keywords: [
      "Strg+C",
      "kopieren",
      "einfügen",
      "Terminal",
      "Zwischenablage",
      "Strg+V",
      "markieren",
    ],
    body: `
Im Terminal hat [[Strg+C]] seit jeher eine eigene Bedeutung: Es bricht den laufenden Befehl auf dem Server ab. Deshalb gilt in Olvande:

| Aktion | Tasten |
| Kopieren | Text mit der Maus markieren, dann [[Strg+Umschalt+C]] |
| Einfügen | [[Strg+Umschalt+V]] |
| Befehl abbrechen | [[Strg+C]] |

Alternativ klicken Sie mit der rechten Maustaste ins Terminal und wählen „Kopieren“ oder „Einfügen“.
`,
    related: ["ssh"],
  },
  {
    id: "faq-farben",
    section: "faq",
    title: "Warum ist die SSH-Ausgabe auf manchen Servern einfarbig?",
    summary:
      "Die Farben schickt der Server; fehlen sie, liegt es meist an der Einstellung des Servers – die eigene Einfärbung von Olvande hilft zusätzlich.",
    keywords: ["Farben", "einfarbig", "Farbe", "TERM", "xterm-256color", "ls --color", "bunt"],
    body: `
Die Farben im Terminal schickt der Server. Olvande meldet sich als Terminal \`xterm-256color\` an, das alle üblichen Farben kann. Fehlen die Farben trotzdem, hat das meist einen dieser Gründe:

- **Die Einstellungen des Servers:** Viele Programme färben nur, wenn es ihre Konfiguration vorsieht, etwa \`ls --color=auto\` oder ein farbiger Prompt in der \`.bashrc\`. Bei root oder auf minimalen Systemen fehlt das oft.
- **Das Gerät kann keine Farben:** Switches, Router und Firewalls geben meist nur einfarbigen Text aus.
- **Der Terminaltyp wird überschrieben:** Setzt eine Anmeldedatei auf dem Server \`TERM\` auf einen anderen Wert, etwa \`dumb\` oder \`vt100\`, verzichten Programme auf Farben. \`echo $TERM\` zeigt den Wert.

## Die eigene Einfärbung von Olvande

Unabhängig vom Server hebt Olvande mit „Ausgabe einfärben“ wichtige Begriffe hervor: Fehler rot, Warnungen gelb, Erfolg grün, IP-Adressen türkis, MAC-Adressen violett, Links blau. Prüfen Sie im Tab „SSH“ der Verbindung, ob die Einstellung an ist.
`,
    related: ["ssh"],
  },
  {
    id: "faq-daten-ort",
    section: "faq",
    title: "Wo speichert Olvande meine Daten?",
    summary:
      "Ausschließlich lokal auf Ihrem Rechner im Datenordner Ihres Benutzerkontos – nicht in einer Cloud.",
    keywords: ["Daten", "Speicherort", "Datenbank", "Cloud", "lokal", "Datenordner", "Datenschutz"],
    body: `
Olvande speichert alles lokal auf Ihrem Rechner, im Datenordner Ihres Benutzerkontos:

\`~/.local/share/com.vantorel.app\`

Dort liegt die Datenbank \`vantorel.db\` mit allen Projekten, Ordnern, Verbindungen und Credentials; die Passwörter darin sind verschlüsselt. Eine Übersicht aller Dateien steht unter [Speicherorte](speicherorte).

Olvande hat keine Cloud und kein Benutzerkonto bei einem Anbieter. Es baut nur die Verbindungen auf, die Sie selbst öffnen.

> Weil die Daten nur auf diesem Rechner liegen, sind Sie selbst für Sicherungen zuständig – siehe [Datensicherung](sicherung).
`,
    related: ["speicherorte"],
  },
  {
    id: "faq-mehrere-rechner",
    section: "faq",
    title: "Kann ich Olvande auf mehreren Rechnern mit denselben Daten nutzen?",
    summary:
      "Ja, über Sicherung und Wiederherstellung – eine automatische Abgleichung zwischen Rechnern gibt es nicht.",
    keywords: [
      "mehrere Rechner",
      "synchronisieren",
      "Sync",
      "Laptop",
      "zweiter Rechner",
      "abgleichen",
      "Team",
    ],
    body: `
Ja – indem Sie den Datenbestand mit einer Sicherung übertragen:

1. Erstellen Sie auf dem einen Rechner eine Sicherung („Sicherung jetzt erstellen“ in **Extras → Einstellungen…**).
2. Stellen Sie sie auf dem anderen Rechner wieder her – beim ersten Start über „Stattdessen Daten aus einer Sicherung übernehmen…“, später über „Wiederherstellen…“.

Die Anleitung steht unter [… meinen Datenbestand auf einen anderen Rechner übertragen](wie-uebertragen).

!> Olvande gleicht nicht automatisch ab. Das Wiederherstellen ersetzt den ganzen Bestand des Zielrechners; nichts wird zusammengeführt. Ändern Sie deshalb immer nur auf einem Rechner und übertragen Sie von dort.

> Legen Sie die Datenbank nicht in einen Cloud-Ordner, um sie gleichzeitig auf mehreren Rechnern zu öffnen – das kann sie beschädigen.
`,
    related: ["wie-uebertragen"],
  },
  {
    id: "faq-fenster-schliessen",
    section: "faq",
    title: "Ich habe das Fenster geschlossen – läuft Olvande noch?",
    summary:
      "Nein: Das Schließen des Fensters beendet Olvande mit allen Sitzungen. Minimieren Sie das Fenster, wenn es weiterlaufen soll.",
    keywords: [
      "Fenster schließen",
      "beenden",
      "läuft noch",
      "Hintergrund",
      "minimieren",
      "Infobereich",
    ],
    body: `
Nein. Schließen Sie das Fenster – mit dem × oben rechts, **Datei → Beenden** oder [[Alt+F4]] –, endet Olvande, und alle Sitzungen werden getrennt. Auch „Beenden“ im Menü des Symbols im Infobereich beendet das Programm.

Soll Olvande weiterlaufen, während Sie anderes tun, minimieren Sie das Fenster mit „Minimieren“ in der Titelleiste. Ein Klick auf das Symbol im Infobereich holt es zurück.

Beim nächsten Start öffnen Sie den Tresor neu – oder Olvande öffnet ihn selbst, wenn das [Entsperren mit der Desktop-Anmeldung](windows-anmeldung) eingeschaltet ist.
`,
    related: ["autostart"],
  },
  {
    id: "faq-notizen",
    section: "faq",
    title: "Darf ich Passwörter in die Notizen schreiben?",
    summary:
      "Nein: Notizen sind nicht verschlüsselt und werden beim Filtern durchsucht. Passwörter gehören in Credentials.",
    keywords: ["Notizen", "Passwort in Notizen", "unverschlüsselt", "Hinweise", "Bemerkungen"],
    body: `
Bitte nicht. Notizen – bei Projekten, Ordnern, Verbindungen und Credentials – sind **nicht verschlüsselt**:

- Sie stehen lesbar in der Datenbank und in jeder Sicherung.
- Der Filter des Navigators durchsucht sie; wer an Ihrem Rechner sitzt, findet sie schnell.

Passwörter, PINs und Schlüssel gehören in [Credentials](credentials). Dort verschlüsselt Olvande sie einzeln im Tresor.

Gut geeignet sind Notizen für Ansprechpartner, Wartungsfenster, Seriennummern, Standorte und Besonderheiten eines Geräts.
`,
    related: ["tresor", "credentials"],
  },
  {
    id: "faq-sftp-zurueck",
    section: "faq",
    title:
      "Ich habe eine Datei vom Server geöffnet und geändert – warum ist sie auf dem Server unverändert?",
    summary:
      "Ein Doppelklick auf eine Server-Datei öffnet eine vorübergehende Kopie; Änderungen müssen Sie selbst wieder hochladen.",
    keywords: [
      "Datei unverändert",
      "temporäre Kopie",
      "nicht gespeichert",
      "Änderung fehlt",
      "SFTP bearbeiten",
    ],
    body: `
Ein Doppelklick auf eine Datei auf der Server-Seite lädt sie in einen vorübergehenden Ordner auf Ihrem Rechner herunter und öffnet diese **Kopie** mit dem Standardprogramm. Speichern Sie dort, ändert sich nur die Kopie; Olvande lädt sie nicht von selbst zurück.

Die Kopien liegen in einem privaten Ordner unter \`/run/user/…/Olvande Corvantis\`, den das System in der Regel beim Abmelden leert.

So kommen Ihre Änderungen auf den Server: [… eine Konfigurationsdatei vom Server bearbeiten](wie-datei-bearbeiten) – Datei herunterladen, bearbeiten und wieder hochladen, oder direkt im SSH-Terminal bearbeiten.
`,
    related: ["sftp"],
  },
  {
    id: "faq-web-leer",
    section: "faq",
    title: "Die Web-Verbindung bleibt leer oder meldet einen Zertifikatsfehler.",
    summary:
      "Prüfen Sie die Adresse, schalten Sie bei Geräten mit eigenem Zertifikat „Zertifikatsfehler ignorieren“ ein, und vergleichen Sie mit dem Standardbrowser.",
    keywords: [
      "Web leer",
      "weiße Seite",
      "Zertifikatsfehler",
      "lädt nicht",
      "Seite leer",
      "HTTPS Fehler",
    ],
    body: `
1. **Adresse prüfen.** Steht im Feld „URL“ die vollständige Adresse mit \`http://\` oder \`https://\` und dem richtigen Port? Viele Geräte antworten nur auf \`https\`, manche nur auf einem eigenen Port wie 8443.
2. **Zertifikatsfehler.** Geräte mit selbst erstelltem Zertifikat zeigt Olvande erst, wenn Sie „Zertifikatsfehler ignorieren“ einschalten und neu verbinden – siehe [… mit eigenem Zertifikat öffnen](wie-web-zertifikat).
3. **Im Standardbrowser vergleichen.** Klicken Sie in der Werkzeugleiste auf „Im Standardbrowser öffnen“. Bleibt die Seite auch dort leer, liegt es am Gerät oder am Netz. Funktioniert sie dort, stellen Sie die Verbindung unter „Öffnen in“ auf „Im Standardbrowser“.

> Ist gerade ein Menü oder Dialog offen, blendet Olvande die Seite aus und zeigt „Ansicht während des Menüs ausgeblendet“. Das ist kein Fehler – schließen Sie Menü oder Dialog.
`,
    related: ["web"],
  },
  {
    id: "faq-seriell",
    section: "faq",
    title: "Die serielle Verbindung zeigt nichts oder wirre Zeichen.",
    summary:
      "Meist passt die Baudrate nicht oder das Gerät wartet auf Enter; prüfen Sie auch Kabel, Schnittstelle und ob sie belegt ist.",
    keywords: [
      "wirre Zeichen",
      "nichts",
      "serielle Verbindung",
      "Baudrate falsch",
      "Schnittstelle belegt",
      "Konsole leer",
    ],
    body: `
| Anzeichen | Ursache und Abhilfe |
| Wirre Zeichen | Die Baudrate passt nicht. Probieren Sie 9600 und 115200, dann die übrigen Werte aus dem Handbuch des Geräts. |
| Leeres Terminal | Das Gerät wartet. Drücken Sie ein- oder zweimal [[Enter]]. |
| Weiterhin nichts | Kabel und Anschluss prüfen: Steckt das Kabel am Anschluss „Console“? Manche Geräte brauchen ein Rollover- oder Nullmodemkabel. |
| Falsche Schnittstelle | Wählen Sie unter „Schnittstelle“ die richtige; nach dem Umstecken des Adapters kann sich die Nummer ändern (\`/dev/ttyUSB0\`, \`/dev/ttyUSB1\` …). |
| Fehler beim Verbinden | Die Schnittstelle ist belegt – schließen Sie das andere Programm oder die andere Sitzung. Fehlen die Rechte, nehmen Sie Ihr Benutzerkonto in die Gruppe \`dialout\` auf. |

Die übrigen Leitungseinstellungen stehen fast immer auf 8N1 (8 Datenbits, keine Parität, 1 Stoppbit) ohne Flusssteuerung.
`,
    related: ["seriell"],
  },
  {
    id: "faq-royalts-passwoerter",
    section: "faq",
    title: "Warum wurden beim Royal-TS-Import keine Passwörter übernommen?",
    summary:
      "Royal TS speichert Passwörter verschlüsselt; Olvande fragt beim ersten Verbinden danach oder nutzt Credentials, die Sie beim Import wählen.",
    keywords: [
      "Royal TS Passwörter",
      "Import Passwörter",
      "Passwörter fehlen",
      "Import",
      "übernommen",
    ],
    body: `
Royal TS speichert Passwörter verschlüsselt, und Olvande kann sie nicht lesen. Übernommen werden deshalb nur die Benutzernamen.

Sie haben zwei Wege:

- **Beim ersten Verbinden:** Olvande fragt nach dem Passwort. Mit „Im Tresor für diese Verbindung speichern“ merkt es sich die Anmeldung verschlüsselt.
- **Beim Import:** Wählen Sie unter „Credentials“ vorhandene Credentials „Für alle: …“. Alle importierten Verbindungen ohne eigene Angaben nutzen dann diese Anmeldung.

Auch nach dem Import können Sie Credentials am Projekt oder an Ordnern hinterlegen, die dann für alle Verbindungen darin gelten – siehe [… eine Anmeldung für alle Server eines Kunden nutzen](wie-gleiche-anmeldung).
`,
    related: ["import"],
  },
  {
    id: "faq-sicherheit",
    section: "faq",
    title: "Wie sicher sind meine Zugangsdaten in Olvande?",
    summary:
      "Jedes Geheimnis ist einzeln verschlüsselt, der Schlüssel stammt aus Ihrem Master-Passwort, und nichts verlässt den Rechner außer zum Ziel einer Sitzung.",
    keywords: [
      "Sicherheit",
      "sicher",
      "Verschlüsselung",
      "Argon2id",
      "XChaCha20",
      "Datenschutz",
      "Angriff",
    ],
    body: `
## Verschlüsselung

- Jedes Passwort, jede Passphrase und jeder private Schlüssel wird einzeln mit XChaCha20-Poly1305 verschlüsselt.
- Der Schlüssel dafür ist mit Ihrem Master-Passwort verschlossen. Olvande leitet den Schlüssel aus dem Passwort mit Argon2id ab, mit 64 MiB Speicher und 3 Durchgängen – jeder Rateversuch kostet dadurch spürbar Zeit und Speicher.
- Das Master-Passwort speichert Olvande nirgends. Entschlüsselte Geheimnisse hält es nur so lange wie nötig im Arbeitsspeicher und überschreibt sie danach.

## Was den Rechner verlässt

Nichts außer dem, was eine Sitzung braucht: Ein Passwort geht nur an das Ziel der Verbindung, die Sie öffnen. Olvande hat keine Cloud und sendet keine Daten an den Hersteller.

## Was Sie selbst beitragen

- Ein langes Master-Passwort, das Sie nirgends sonst verwenden.
- Ein geschützter Arbeitsplatz: eigenes Benutzerkonto, verschlüsselte Festplatte, Bildschirmsperre, aktuelle Updates.
- Das [Entsperren mit der Desktop-Anmeldung](windows-anmeldung) nur auf persönlichen, verschlüsselten Rechnern.
- Keine Passwörter in Notizen, und Sicherungsdateien sorgsam aufbewahren.

!> Wer an Ihrem entsperrten Rechner sitzt, während der Tresor offen ist, kann Ihre Zugangsdaten nutzen. Sperren Sie den Bildschirm, wenn Sie den Platz verlassen.
`,
    related: ["tresor", "windows-anmeldung"],
  },
];
