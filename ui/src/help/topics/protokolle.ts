import type { HelpTopic } from "../helpTopic";

export const protokolleTopics: HelpTopic[] = [
  {
    id: "ssh",
    section: "protokolle",
    title: "SSH – Terminal auf Servern und Geräten",
    summary:
      "Verschlüsseltes Terminal auf Linux-Servern, Switches, Routern und Firewalls – mit Passwort oder SSH-Schlüssel, auf Wunsch über einen Jump-Host.",
    keywords: ["SSH", "Terminal", "Konsole", "Shell", "Linux", "Kommandozeile", "Port 22", "Bash"],
    body: `
## Anmeldung

Olvande meldet sich mit den Credentials der Verbindung an:

- **Passwort:** Benutzername und Passwort aus „Benutzer + Passwort“-Credentials.
- **SSH-Schlüssel:** ein privater Schlüssel aus „SSH-Schlüssel“-Credentials, siehe [SSH-Schlüssel und Passphrasen](ssh-schluessel).
- **Tastatur-interaktiv:** Fragt der Server auf diese Weise nach dem Passwort, antwortet Olvande mit dem gespeicherten Passwort.

Fehlt eine Anmeldung, fragt Olvande beim Verbinden danach. Vor der Anmeldung prüft Olvande den Hostschlüssel des Servers; beim ersten Verbinden und nach einer Änderung fragt es Sie – siehe [Hostschlüssel prüfen](hostschluessel).

## Im Terminal arbeiten

- Tippen Sie wie in jedem Terminal. Die Größe des Terminals passt sich dem Fenster an.
- **Kopieren:** Text mit der Maus markieren und [[Strg+Umschalt+C]]. **Einfügen:** [[Strg+Umschalt+V]]. [[Strg+C]] bricht wie gewohnt den laufenden Befehl auf dem Server ab.
- Ein Rechtsklick zeigt „Kopieren“, „Einfügen“, „Alles markieren“ und „Terminal leeren“.
- Mit dem Mausrad blättern Sie in früheren Ausgaben zurück.

## Ausgabe einfärben

Mit „Ausgabe einfärben“ (voreingestellt an) hebt Olvande wichtige Begriffe hervor: Fehler rot, Warnungen gelb, Erfolg grün, IP-Adressen türkis, MAC-Adressen violett, Links blau. Farben, die der Server selbst schickt, bleiben unverändert; Vollbildprogramme wie vim oder htop färbt Olvande nicht ein.

## Jump-Host

Ist das Ziel nur aus dem Kundennetz erreichbar, verbindet Olvande über eine andere SSH-Verbindung als Sprungserver – siehe [… über einen Jump-Host verbinden](wie-jumphost).

## Einstellungen im Tab „SSH“

| Einstellung | Bedeutung |
| Jump-Host | SSH-Verbindung, über die getunnelt wird |
| Keepalive (Sekunden) | Lebenszeichen an den Server, damit Firewalls eine ruhige Sitzung nicht trennen (Standard 30, 0 = aus) |
| Ausgabe einfärben | Hervorhebung wie oben |
| Schriftgröße | Schrift des Terminals in Pixeln (8–32) |
| Zeilen im Verlauf | wie weit Sie zurückblättern können (500–200.000) |

Der Standardport ist 22. Olvande meldet sich beim Server als Terminal \`xterm-256color\` an.
`,
    related: ["hostschluessel", "ssh-schluessel", "wie-jumphost", "sftp"],
  },
  {
    id: "hostschluessel",
    section: "protokolle",
    title: "Hostschlüssel prüfen (SSH und SFTP)",
    summary:
      "Mit dem Hostschlüssel weist sich ein Server aus; Olvande fragt beim ersten Verbinden und warnt, wenn er sich ändert.",
    keywords: [
      "Hostschlüssel",
      "Fingerabdruck",
      "Fingerprint",
      "known_hosts",
      "SHA256",
      "unbekannter Schlüssel",
      "vertrauen",
    ],
    body: `
Jeder SSH-Server hat einen Hostschlüssel, mit dem er sich ausweist. Olvande merkt sich den Schlüssel jedes Servers beim ersten Verbinden und prüft ihn bei jedem weiteren Mal – bei SSH und SFTP gleichermaßen, auch für Jump-Hosts.

## Unbekannter Hostschlüssel

Beim ersten Verbinden zeigt Olvande „Unbekannter Hostschlüssel“ mit Host und Port, der Art des Schlüssels (etwa ssh-ed25519) und seinem SHA-256-Fingerabdruck, der mit \`SHA256:\` beginnt.

So prüfen Sie ihn:

1. Lassen Sie sich den Fingerabdruck auf einem sicheren Weg geben: vom Betreiber, aus der Dokumentation des Kunden oder direkt an der Konsole des Servers mit \`ssh-keygen -lf /etc/ssh/ssh_host_ed25519_key.pub\` (für andere Schlüsselarten die passende Datei, etwa \`ssh_host_rsa_key.pub\`).
2. Vergleichen Sie beide Fingerabdrücke vollständig, nicht nur Anfang und Ende.
3. Stimmen sie überein, klicken Sie auf „Vertrauen & verbinden“. Olvande speichert den Schlüssel und fragt bei diesem Server nicht wieder.

Können Sie den Fingerabdruck nicht prüfen, etwa bei einem neuen Gerät im eigenen Netz, ist das Vertrauen beim ersten Mal ein vertretbares Risiko – wichtig ist vor allem die Warnung bei einer späteren Änderung.

## Hostschlüssel hat sich geändert!

Meldet ein bekannter Server plötzlich einen anderen Schlüssel, zeigt Olvande „Hostschlüssel hat sich geändert!“ in Rot. Das ist meist harmlos – der Server wurde neu installiert oder ersetzt –, kann aber auch ein Angriff sein, bei dem sich jemand zwischen Sie und den Server schaltet.

!> Klicken Sie nicht einfach auf „Trotzdem vertrauen“. Klären Sie zuerst den Grund – wie, steht unter [… mit einem Server verbinden, dessen Hostschlüssel sich geändert hat](wie-hostschluessel).

> Der Dialog wartet fünf Minuten auf Ihre Antwort; danach bricht Olvande den Verbindungsaufbau ab. „Abbrechen“ sendet nichts an den Server, auch kein Passwort.
`,
    related: ["ssh", "sftp", "faq-hostschluessel"],
  },
  {
    id: "sftp",
    section: "protokolle",
    title: "SFTP – Dateien übertragen",
    summary:
      "Zwei Dateilisten nebeneinander – links Ihr Rechner, rechts der Server – mit Übertragen per Ziehen oder F5.",
    keywords: [
      "SFTP",
      "Dateien",
      "Dateiübertragung",
      "FTP",
      "hochladen",
      "herunterladen",
      "Dateimanager",
    ],
    body: `
SFTP überträgt Dateien verschlüsselt über den SSH-Dienst des Servers. Anmeldung, Jump-Host und Hostschlüssel funktionieren wie bei [SSH](ssh).

## Die zwei Seiten

Links steht „Dieser Computer“ mit den Ordnern Ihres Rechners, rechts der Server mit Name und Host. Beide Seiten zeigen eine Adresszeile, eine Liste mit „Name“, „Größe“ und „Geändert“ (ein Klick auf die Spaltenüberschrift sortiert) und Schaltflächen für „Zurück (Alt+←)“, „Vor (Alt+→)“, „Übergeordneter Ordner (Rücktaste)“, „Aktualisieren (Strg+R)“ und „Neuer Ordner (F7)“. Die aktive Seite ist hervorgehoben; [[Tab]] wechselt sie.

## Übertragen

- Ziehen Sie Dateien oder Ordner auf die andere Seite – oder markieren Sie sie und drücken Sie [[F5]]. Ordner werden mit ihrem ganzen Inhalt übertragen.
- Dateien aus Ihrem Dateimanager ziehen Sie direkt auf die Server-Seite (rechts).
- Unten zeigt die Übertragungsliste Fortschritt und Ergebnis. Laufende Übertragungen brechen Sie dort ab; erledigte räumen Sie mit einem Klick weg.

## Dateien, die es schon gibt

Liegt am Ziel schon eine Datei mit demselben Namen, fragt Olvande „Dateien bereits vorhanden“:

| Schaltfläche | Wirkung |
| Ersetzen | überschreibt die vorhandenen Dateien |
| Beide behalten | überträgt unter einem neuen Namen |
| Überspringen | überträgt nur die Dateien, die es noch nicht gibt |
| Abbrechen | überträgt nichts |

## Bedienen wie im Dateimanager

| Taste | Wirkung |
| [[Enter]] oder Doppelklick | Ordner öffnen, Datei mit dem Standardprogramm öffnen |
| [[Rücktaste]] | übergeordneter Ordner |
| [[Alt+←]] [[Alt+→]] | zurück / vor |
| [[F2]] | umbenennen |
| [[F5]] | auf die andere Seite übertragen |
| [[F7]] | neuer Ordner |
| [[Entf]] | löschen – auf Ihrem Rechner in den Papierkorb, auf dem Server endgültig |
| [[Strg+R]] | aktualisieren |

Ein Rechtsklick zeigt dieselben Befehle und „Pfad kopieren“.

## Dateien vom Server öffnen

Ein Doppelklick auf eine Datei auf der Server-Seite lädt sie in einen vorübergehenden Ordner herunter und öffnet sie mit dem Standardprogramm. Das ist eine **Kopie**: Änderungen daran kommen nicht auf den Server – siehe [… eine Konfigurationsdatei vom Server bearbeiten](wie-datei-bearbeiten).

## Einstellungen im Tab „SFTP“

„Jump-Host“, „Start-Verzeichnis (remote)“ (leer = Home-Verzeichnis) und „Start-Verzeichnis (lokal)“ (leer = Ihr Benutzerordner). Alle Einzelheiten unter [Alle Verbindungseinstellungen](einstellungen-referenz).
`,
    related: ["ssh", "hostschluessel", "wie-hochladen", "einstellungen-referenz"],
  },
  {
    id: "rdp",
    section: "protokolle",
    title: "Remotedesktop (RDP)",
    summary:
      "Windows-Rechner und -Server direkt im Fenster von Olvande fernsteuern – mit Domänenanmeldung, passender Größe und Umleitungen.",
    keywords: [
      "RDP",
      "Remotedesktop",
      "Windows",
      "Terminalserver",
      "mstsc",
      "Fernsteuerung",
      "Port 3389",
      "Remote Desktop",
    ],
    body: `
## Benutzer und Domäne

Olvande meldet sich mit den Credentials der Verbindung an. Eine Windows-Domäne schreiben Sie in den Benutzernamen (\`DOMÄNE\\benutzer\` oder \`benutzer@domäne\`) oder in das Feld „Domäne“ – siehe [… mich per Remotedesktop an einer Domäne anmelden](wie-rdp-domaene). Fehlt die Anmeldung, fragt Olvande vor dem Verbinden danach.

## Größe

Mit „Auflösung“ auf „An Fenster anpassen“ (Standard) bekommt der entfernte Desktop die Größe des Sitzungsbereichs und passt sich an, wenn Sie das Fenster verändern. Eine feste Auflösung wie 1920 × 1080 bleibt gleich; ist sie größer als der Platz, verkleinert „Beim Verkleinern skalieren“ das Bild, statt es abzuschneiden.

## Tastatur

- Solange die Sitzung den Fokus hat, gehen die Tasten an den entfernten Rechner.
- [[Strg+Alt+Ende]] sendet [[Strg+Alt+Entf]], siehe [diese Anleitung](wie-strg-alt-entf).
- [[Strg+Alt+←]] oder [[Strg+Alt+→]] gibt die Tastatur an Olvande zurück; [[Strg+Alt+Pause]] schaltet das [Vollbild](vollbild) um.
- Ob [[Alt+Tab]] und die Windows-Taste auf dem entfernten Rechner wirken, bestimmt „Windows-Tastenkombinationen (Alt+Tab, Win …)“: „Nur im Vollbild an Remote“ (Standard), „Immer an Remote“ oder „Lokal behalten“.

## Zertifikat

Kennt Olvande das Zertifikat eines Servers noch nicht oder hat es sich geändert, fragt es im Fenster „Remotedesktop: Serverzertifikat prüfen“ mit Aussteller und SHA-256-Fingerabdruck. „Verbinden“ vertraut dem Zertifikat, „Abbrechen“ bricht ab. Die meisten Windows-Server nutzen ein selbst erstelltes Zertifikat; bei einer unerwarteten Änderung klären Sie den Grund wie bei einem [geänderten Hostschlüssel](faq-hostschluessel).

## Umleitungen

| Einstellung | Standard | Wirkung |
| Laufwerke umleiten | aus | Ihre lokalen Laufwerke erscheinen auf dem entfernten Rechner – nur bei Bedarf einschalten |
| Drucker umleiten | aus | Ihre Drucker stehen dort zur Verfügung |
| Audio lokal wiedergeben | an | Töne des entfernten Rechners kommen aus Ihren Lautsprechern |
| Zwischenablage umleiten | an | Kopieren und Einfügen zwischen beiden Rechnern |

> Das Austauschen der Zwischenablage unterstützt diese Version beim Remotedesktop noch nicht; kopierten Text übertragen Sie vorerst über eine Datei oder eine andere Verbindung.

## Menüs über der Sitzung

Menüs, Dialoge und die Hilfe erscheinen über dem entfernten Desktop; der Remotedesktop spart die Stelle aus, solange sie offen sind.

## Weitere Einstellungen

„Farbtiefe“, „Konsolen-/Admin-Sitzung“ (wie \`mstsc /admin\`), „Authentifizierung auf Netzwerkebene (NLA)“ und „RD-Gateway“ – alle erklärt unter [Alle Verbindungseinstellungen](einstellungen-referenz). Der Standardport ist 3389.
`,
    related: ["vollbild", "wie-rdp-domaene", "einstellungen-referenz", "faq-rdp-nla"],
  },
  {
    id: "vnc",
    section: "protokolle",
    title: "VNC – Bildschirm fernsteuern",
    summary:
      "Den Bildschirm eines Geräts oder Arbeitsplatzes mit VNC-Server ansehen und fernsteuern.",
    keywords: ["VNC", "Fernsteuerung", "Bildschirm", "RFB", "Port 5900", "Fernwartung"],
    body: `
## Host und Port

Tragen Sie als Host die Adresse des Geräts ein. Der Standardport ist 5900. Viele VNC-Server zählen Bildschirme ab 5900 hoch: Bildschirm \`:1\` liegt auf Port 5901, \`:2\` auf 5902.

## Anmeldung

Die meisten VNC-Server verlangen nur ein Passwort, keinen Benutzernamen. Hinterlegen Sie Credentials mit diesem Passwort; der Benutzername darf leer bleiben. Server ohne Passwort verbinden ohne Nachfrage. Ist das Passwort falsch oder fehlt es, meldet die Sitzung „Anmeldung fehlgeschlagen – VNC-Passwort prüfen.“; mit „Anmeldedaten…“ geben Sie es neu ein.

## Die Leiste oben rechts

| Schaltfläche | Wirkung |
| Strg+Alt+Entf senden | sendet die Tastenkombination an das Gerät |
| Lokale Zwischenablage senden | überträgt den Text Ihrer Zwischenablage an das Gerät |
| Originalgröße / An Fenster anpassen | schaltet zwischen skaliertem Bild und Originalgröße mit Bildlaufleisten um |

Kopiert jemand auf dem Gerät Text, landet er automatisch in Ihrer Zwischenablage.

## Nur ansehen

Mit „Nur ansehen“ sehen Sie den Bildschirm, senden aber keine Maus- und Tastatureingaben – zum Zuschauen, ohne versehentlich etwas zu verändern. Die Schaltflächen zum Senden fehlen dann.

!> VNC überträgt Bild und Eingaben meist **unverschlüsselt**, und das VNC-Passwort schützt nur schwach. Nutzen Sie VNC nur im eigenen oder im Kundennetz, über ein VPN oder einen SSH-Tunnel, nie direkt über das Internet.
`,
    related: ["einstellungen-referenz", "anmeldedialog"],
  },
  {
    id: "telnet",
    section: "protokolle",
    title: "Telnet",
    summary:
      "Unverschlüsseltes Terminal für ältere Geräte; die Anmeldung tippen Sie selbst im Terminal.",
    keywords: ["Telnet", "Port 23", "unverschlüsselt", "alte Geräte", "Terminal", "Konsole"],
    body: `
Telnet ist der Vorgänger von SSH und wird heute vor allem noch von älteren Switches, Druckservern und Industriesteuerungen angeboten.

- Tragen Sie als Host die Adresse des Geräts ein; der Standardport ist 23.
- Die Anmeldung fragt das Gerät selbst im Terminal ab. Tippen Sie Benutzername und Passwort dort ein – gespeicherte Credentials nutzt Olvande bei Telnet nicht, deshalb fehlt im Editor die „Anmeldung“.
- Das Terminal bedienen Sie wie bei [SSH](ssh): Kopieren mit [[Strg+Umschalt+C]], Einfügen mit [[Strg+Umschalt+V]], Einstellungen für Einfärben, Schriftgröße und Verlauf im Tab „Telnet“.

!> Telnet überträgt alles **unverschlüsselt**, auch Ihr Passwort. Nutzen Sie es nur in vertrauenswürdigen Netzen und nur für Geräte, die kein SSH können.
`,
    related: ["ssh", "seriell"],
  },
  {
    id: "seriell",
    section: "protokolle",
    title: "Serielle Verbindungen (Konsolenkabel)",
    summary:
      "Die Konsole eines Geräts über ein Konsolenkabel – mit den gefundenen Schnittstellen und den Leitungseinstellungen.",
    keywords: [
      "seriell",
      "Konsolenkabel",
      "Console",
      "COM-Port",
      "ttyUSB",
      "Baudrate",
      "RS-232",
      "8N1",
    ],
    body: `
## Die Schnittstelle

Im Feld „Schnittstelle“ steht der Name der seriellen Schnittstelle, zum Beispiel \`/dev/ttyUSB0\` für einen USB-Seriell-Adapter oder \`/dev/ttyS0\` für eine eingebaute Schnittstelle. Darunter zeigt Olvande die gefundenen Schnittstellen zum Anklicken. Eine serielle Verbindung hat keinen Port und keine Anmeldung; Sie melden sich im Terminal am Gerät an.

## Die Leitungseinstellungen

Im Tab „Seriell“ stellen Sie ein, wie Ihr Rechner und das Gerät miteinander sprechen. Beide Seiten müssen gleich eingestellt sein.

| Einstellung | üblich |
| Baudrate | 9600 (Standard), bei neueren Geräten oft 115200 |
| Datenbits | 8 |
| Parität | Keine |
| Stoppbits | 1 |
| Flusssteuerung | Keine |

Die übliche Einstellung heißt kurz **8N1**: 8 Datenbits, keine Parität, 1 Stoppbit.

## Tipps

- Nach dem Verbinden ist das Terminal oft leer. Drücken Sie [[Enter]], damit das Gerät seine Eingabeaufforderung zeigt.
- Wirre Zeichen bedeuten fast immer eine falsche Baudrate.
- Eine Schnittstelle kann nur eine Sitzung zugleich nutzen. Ist sie belegt, schließen Sie das andere Programm oder die andere Sitzung.
- Fehlen die Rechte, gehört Ihr Benutzerkonto meist noch nicht zur Gruppe \`dialout\`.

Schritt für Schritt: [… an die Konsole eines Switches](wie-seriell).
`,
    related: ["wie-seriell", "einstellungen-referenz"],
  },
  {
    id: "web",
    section: "protokolle",
    title: "Web-Oberflächen",
    summary:
      "Die Weboberflächen von Routern, Druckern, Firewalls und Anwendungen direkt in Olvande – mit automatischer Anmeldung.",
    keywords: [
      "Web",
      "Weboberfläche",
      "Browser",
      "HTTP",
      "HTTPS",
      "URL",
      "Webinterface",
      "Admin-Seite",
    ],
    body: `
## Die Adresse

Tragen Sie im Feld „URL“ die vollständige Adresse mit \`http://\` oder \`https://\` ein, bei Bedarf mit Port, etwa \`https://192.168.1.1:8443\`.

## Die Werkzeugleiste

Über der Seite stehen „Zurück“, „Vor“, „Neu laden“, die Adresszeile (mit [[Enter]] zu einer anderen Adresse) und „Im Standardbrowser öffnen“.

## Anmeldeformular ausfüllen

Hat die Verbindung Credentials, trägt Olvande Benutzername und Passwort in das Anmeldeformular der Seite ein; abschicken müssen Sie selbst. Das geschieht nur auf der eingetragenen Adresse – nach einer Umleitung auf eine andere Adresse trägt Olvande nichts ein. Manche ungewöhnlich gebauten Formulare erkennt Olvande nicht; dann tippen Sie selbst. Mehr unter [… mich an Weboberflächen automatisch anmelden lassen](wie-web-anmelden).

## HTTP-Anmeldung (htpasswd)

Fragt der Webserver selbst mit dem kleinen Anmeldefenster nach, beantwortet Olvande die Abfrage ohne Fenster. Unter „HTTP-Anmeldung (htpasswd)“ wählen Sie „Mit den Credentials der Verbindung“ (Standard), „Mit eigenen Credentials“, „Mit Benutzername & Passwort“ oder „Aus“ – siehe [diese Anleitung](wie-htpasswd).

## Im Standardbrowser öffnen

Wollen Sie Ihren Passwortmanager oder Browser-Erweiterungen nutzen, öffnen Sie Seiten im Standardbrowser: für alle Web-Verbindungen in **Extras → Einstellungen…**, für einzelne unter „Öffnen in“. Siehe [… für Weboberflächen meinen Passwortmanager nutzen](wie-passwortmanager).

## Selbst erstellte Zertifikate

Seiten mit einem Zertifikat, dem Olvande nicht vertraut, werden zunächst nicht angezeigt. Für Geräte mit selbst erstelltem Zertifikat gibt es „Zertifikatsfehler ignorieren“ – siehe [diese Anleitung](wie-web-zertifikat).

## Während Menüs und Dialogen

Öffnen Sie ein Menü oder einen Dialog, blendet Olvande die Seite kurz aus und zeigt „Ansicht während des Menüs ausgeblendet“. Sobald Menü oder Dialog geschlossen sind, ist die Seite wieder da – unverändert.
`,
    related: ["wie-web-zertifikat", "einstellungen-referenz"],
  },
];
