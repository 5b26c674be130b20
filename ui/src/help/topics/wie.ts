import type { HelpTopic } from "../helpTopic";

export const wieTopics: HelpTopic[] = [
  {
    id: "wie-erste-verbindung",
    section: "wie",
    title: "… eine neue Verbindung anlegen und verbinden?",
    summary: "Schritt für Schritt vom Rechtsklick im Navigator bis zur laufenden Sitzung.",
    keywords: [
      "Verbindung anlegen",
      "neue Verbindung",
      "Server hinzufügen",
      "Gerät hinzufügen",
      "verbinden",
    ],
    body: `
1. Klicken Sie im Navigator mit der rechten Maustaste auf das Projekt oder den Ordner, in den die Verbindung gehört.
2. Wählen Sie „Neue Verbindung“ und dann die Verbindungsart, zum Beispiel „SSH…“ oder „Remotedesktop…“. Auch **Datei → Neue Verbindung (Strg+N)** und [[Strg+N]] legen eine Verbindung an; sie schlagen das erste Projekt als Ort vor, den Sie im Editor unter „Ablageort“ ändern.
3. Tragen Sie im Tab „Allgemein“ den Host ein, also Rechnername oder IP-Adresse. Den Namen können Sie frei lassen, dann erscheint der Host als Name im Navigator. Den Port brauchen Sie nur, wenn der Dienst nicht auf seinem Standardport läuft.
4. Wählen Sie unter „Anmeldung“, womit Olvande sich anmeldet: „Credentials“ mit „Geerbt: …“ übernimmt die Zugangsdaten des Ordners oder Projekts; Sie können auch gespeicherte Credentials auswählen oder mit „Neu“ anlegen. „Benutzername & Passwort“ gilt nur für diese eine Verbindung.
5. Passen Sie bei Bedarf den zweiten Tab an, der nach der Verbindungsart heißt (etwa „SSH“), und klicken Sie auf „Speichern“.
6. Doppelklicken Sie auf die neue Verbindung oder drücken Sie [[Enter]]. Die Sitzung öffnet sich in einem Tab; ein grüner Punkt zeigt, dass sie steht.

> Fehlt eine Anmeldung, fragt Olvande beim Verbinden danach – siehe [Anmeldung beim Verbinden](anmeldedialog). Bei SSH und SFTP kommt beim ersten Mal die Frage nach dem [Hostschlüssel](hostschluessel).
`,
    related: ["verbindungen", "credentials", "sitzungen"],
  },
  {
    id: "wie-gleiche-anmeldung",
    section: "wie",
    title: "… eine Anmeldung für alle Server eines Kunden nutzen?",
    summary:
      "Legen Sie die Anmeldung einmal als Projekt-Credentials an und machen Sie sie zu den Standard-Credentials des Projekts.",
    keywords: [
      "gleiche Anmeldung",
      "Standard-Credentials",
      "Domänen-Admin",
      "vererben",
      "Geerbt",
      "einmal eintragen",
    ],
    body: `
1. Rechtsklick auf das Projekt → „Neue Credentials (Projekt)…“. Tragen Sie Bezeichnung (etwa „Domänen-Admin“), Benutzername und Passwort ein und klicken Sie auf „Speichern“.
2. Öffnen Sie das Projekt mit [[F2]] oder **Bearbeiten → Eigenschaften…**.
3. Wählen Sie unter „Standard-Credentials“ die eben angelegten Credentials und speichern Sie.
4. Lassen Sie in den Verbindungen des Projekts unter „Anmeldung“ die Auswahl „Credentials“ mit „Geerbt: …“ stehen. Neue Verbindungen stehen von selbst darauf.

Alle Verbindungen ohne eigene Credentials melden sich nun mit dieser Anmeldung an. Ändert sich das Passwort, ändern Sie es nur noch an einer Stelle.

> Gilt für einen Teil der Server eine andere Anmeldung, stellen Sie diese am Ordner dieser Server ein (Feld „Credentials“ im Ordner). Wie die Suche nach der passenden Anmeldung abläuft, steht unter [Vererbung von Credentials](vererbung).
`,
    related: ["vererbung", "credentials", "projekte"],
  },
  {
    id: "wie-passwort-aendern",
    section: "wie",
    title: "… ein geändertes Passwort überall aktualisieren?",
    summary:
      "Ändern Sie das Passwort einmal in den Credentials – alle Verbindungen, die sie nutzen, verwenden ab dem nächsten Verbinden das neue.",
    keywords: [
      "Passwort ändern",
      "Passwort aktualisieren",
      "neues Passwort",
      "Kennwort geändert",
      "überall",
    ],
    body: `
1. Klicken Sie im Navigator auf die Credentials – im Bereich „Credentials“ oben oder in der Gruppe „Credentials“ des Projekts. Alternativ: **Extras → Credentials…** und dort „Bearbeiten“.
2. Tragen Sie im Feld „Passwort“ das neue Passwort ein. Solange das Feld leer bleibt, behält Olvande das bisherige.
3. Klicken Sie auf „Speichern“.

Jede Verbindung, die diese Credentials selbst ausgewählt oder geerbt hat, meldet sich ab dem nächsten Verbinden mit dem neuen Passwort an.

> Laufende Sitzungen sind davon nicht betroffen: Sie bleiben mit der alten Anmeldung verbunden, bis Sie sie trennen oder neu verbinden.

Steht bei einer Verbindung unter „Anmeldung“ die Auswahl „Benutzername & Passwort“, gilt ihr Passwort nur für sie; ändern Sie es dann in der Verbindung selbst.
`,
    related: ["credentials", "vererbung"],
  },
  {
    id: "wie-passwort-anzeigen",
    section: "wie",
    title: "… ein gespeichertes Passwort ansehen?",
    summary: "Öffnen Sie die Credentials und klicken Sie im Feld „Passwort“ auf das Augensymbol.",
    keywords: [
      "Passwort anzeigen",
      "Passwort ansehen",
      "Klartext",
      "Augensymbol",
      "Passwort vergessen",
      "nachsehen",
    ],
    body: `
1. Klicken Sie im Navigator auf die Credentials oder wählen Sie **Extras → Credentials…** und dort „Bearbeiten“.
2. Im Feld „Passwort“ stehen Punkte für das gespeicherte Passwort. Klicken Sie rechts im Feld auf das Augensymbol („Passwort anzeigen“).
3. Olvande entschlüsselt das Passwort und zeigt es an. Ein zweiter Klick („Passwort verbergen“) verbirgt es wieder.

Für eine Verbindung mit eigener Anmeldung („Benutzername & Passwort“) geht das genauso im Tab „Allgemein“ der Verbindung.

> Das Passwort wird erst beim Klick auf das Auge entschlüsselt und nur in diesem Dialog angezeigt. Schließen Sie ihn mit „Abbrechen“, wenn Sie nichts ändern wollen.
`,
    related: ["credentials"],
  },
  {
    id: "wie-ssh-schluessel",
    section: "wie",
    title: "… mich mit einem SSH-Schlüssel anmelden?",
    summary:
      "Legen Sie Credentials der Art „SSH-Schlüssel“ an, fügen Sie den privaten Schlüssel ein und hinterlegen Sie den öffentlichen Schlüssel auf dem Server.",
    keywords: [
      "SSH-Schlüssel",
      "Schlüssel",
      "private key",
      "Public Key",
      "authorized_keys",
      "id_ed25519",
      "Key",
    ],
    body: `
1. Legen Sie neue Credentials an, etwa mit Rechtsklick auf das Projekt → „Neue Credentials (Projekt)…“.
2. Wählen Sie unter „Art“ die Auswahl „SSH-Schlüssel“ und tragen Sie den Benutzernamen auf dem Server ein.
3. Fügen Sie in „Privater Schlüssel (OpenSSH, PEM oder PuTTY .ppk)“ den Inhalt Ihrer Schlüsseldatei ein. Liegen Schlüssel im Ordner \`~/.ssh\`, bietet Olvande sie unter „Aus .ssh laden:“ zum Anklicken an.
4. Ist der Schlüssel mit einer Passphrase geschützt, tragen Sie sie unter „Passphrase des Schlüssels“ ein – oder lassen Sie das Feld leer, dann fragt Olvande bei jedem Verbinden.
5. Speichern Sie und wählen Sie die Credentials in der SSH- oder SFTP-Verbindung unter „Anmeldung“ aus (oder machen Sie sie zu den Standard-Credentials des Projekts).

## Öffentlichen Schlüssel auf dem Server hinterlegen

Der Server muss den passenden öffentlichen Schlüssel kennen. Hängen Sie den Inhalt der Datei mit der Endung \`.pub\` (zum Beispiel \`id_ed25519.pub\`) als eigene Zeile an die Datei \`~/.ssh/authorized_keys\` des Benutzers auf dem Server an – etwa mit \`ssh-copy-id benutzer@server\` von Ihrem Rechner aus.

> Olvande speichert den Schlüssel verschlüsselt im Tresor; die Datei brauchen Sie danach nicht mehr. Mehr dazu unter [SSH-Schlüssel und Passphrasen](ssh-schluessel).
`,
    related: ["ssh-schluessel", "credentials", "ssh"],
  },
  {
    id: "wie-jumphost",
    section: "wie",
    title: "… über einen Jump-Host verbinden?",
    summary:
      "Wählen Sie in der Zielverbindung eine SSH-Verbindung als Jump-Host; Olvande baut die Verbindung durch diesen Sprungserver auf.",
    keywords: [
      "Jump-Host",
      "Jumphost",
      "Sprungserver",
      "Bastion",
      "ProxyJump",
      "Tunnel",
      "Kundennetz",
      "Gateway",
    ],
    body: `
Ein Jump-Host (Sprungserver) ist ein Server, der aus dem Internet per SSH erreichbar ist und von dem aus Sie die übrigen Rechner im Kundennetz erreichen. Olvande meldet sich zuerst am Jump-Host an und baut die eigentliche Verbindung durch ihn auf.

1. Legen Sie den Jump-Host als gewöhnliche SSH-Verbindung an, mit eigenen gespeicherten Credentials (selbst ausgewählt oder geerbt). Beim Jump-Host fragt Olvande nicht nach einer Anmeldung – sie muss gespeichert sein.
2. Verbinden Sie sich einmal direkt mit dem Jump-Host und bestätigen Sie seinen [Hostschlüssel](hostschluessel). Danach können Sie die Sitzung wieder trennen.
3. Öffnen Sie die Zielverbindung (SSH oder SFTP) und wählen Sie im Tab „SSH“ oder „SFTP“ unter „Jump-Host“ den Sprungserver aus. Zur Auswahl stehen nur SSH-Verbindungen.
4. Tragen Sie im Tab „Allgemein“ als Host die Adresse ein, unter der der **Jump-Host** das Ziel erreicht – meist die interne IP-Adresse wie 10.0.0.12, nicht eine Adresse aus Ihrer Sicht.
5. Speichern und verbinden Sie. Beim ersten Mal bestätigen Sie auch den Hostschlüssel des Ziels.

> Die Zielverbindung meldet sich mit ihren eigenen Credentials an, der Jump-Host mit seinen. Beide können verschieden sein.

!> Schlägt die Anmeldung fehl, prüfen Sie zuerst, ob die direkte Verbindung zum Jump-Host klappt. Meldet Olvande eine Zeitüberschreitung, stimmt meist die Adresse des Ziels aus Sicht des Jump-Hosts nicht.
`,
    related: ["ssh", "sftp", "einstellungen-referenz"],
  },
  {
    id: "wie-hochladen",
    section: "wie",
    title: "… Dateien auf einen Server hochladen oder herunterladen?",
    summary:
      "Öffnen Sie eine SFTP-Verbindung und ziehen Sie Dateien zwischen den beiden Seiten – oder markieren Sie sie und drücken Sie F5.",
    keywords: [
      "hochladen",
      "herunterladen",
      "Upload",
      "Download",
      "Datei übertragen",
      "kopieren",
      "F5",
    ],
    body: `
1. Öffnen Sie eine SFTP-Verbindung zum Server. Haben Sie nur eine SSH-Verbindung, legen Sie daneben eine SFTP-Verbindung mit demselben Host und denselben Credentials an; SFTP läuft über den SSH-Dienst des Servers.
2. Links sehen Sie „Dieser Computer“, rechts den Server. Wechseln Sie auf beiden Seiten in die gewünschten Ordner: Doppelklick öffnet einen Ordner, [[Rücktaste]] geht eine Ebene höher, oder Sie tippen den Pfad in die Adresszeile.
3. Ziehen Sie Dateien oder Ordner mit der Maus auf die andere Seite – oder markieren Sie sie und drücken Sie [[F5]]. Mit [[Tab]] wechseln Sie die aktive Seite.
4. Unten zeigt die Übertragungsliste den Fortschritt. Eine laufende Übertragung können Sie dort abbrechen.

Dateien aus Ihrem Dateimanager können Sie direkt auf die Server-Seite (rechts) ziehen.

> Gibt es eine Datei am Ziel schon, fragt Olvande nach: „Ersetzen“, „Beide behalten“, „Überspringen“ oder „Abbrechen“.
`,
    related: ["sftp"],
  },
  {
    id: "wie-datei-bearbeiten",
    section: "wie",
    title: "… eine Konfigurationsdatei vom Server bearbeiten?",
    summary:
      "Laden Sie die Datei herunter, bearbeiten Sie sie und laden Sie sie wieder hoch – oder bearbeiten Sie sie direkt im SSH-Terminal.",
    keywords: [
      "Konfiguration bearbeiten",
      "Datei bearbeiten",
      "Editor",
      "nano",
      "vim",
      "Config",
      "ändern",
    ],
    body: `
## Mit SFTP

1. Öffnen Sie eine SFTP-Verbindung und ziehen Sie die Datei von rechts (Server) nach links in einen Ordner auf Ihrem Rechner.
2. Öffnen Sie die Datei links mit einem Doppelklick; sie öffnet sich in Ihrem Standardprogramm für diesen Dateityp. Bearbeiten und speichern Sie sie.
3. Ziehen Sie die Datei zurück nach rechts und wählen Sie bei der Nachfrage „Ersetzen“.

## Im SSH-Terminal

Öffnen Sie eine SSH-Verbindung und bearbeiten Sie die Datei mit einem Editor des Servers, zum Beispiel \`sudo nano /etc/ssh/sshd_config\`. So brauchen Sie keine Kopie auf Ihrem Rechner.

!> Ein Doppelklick auf eine Datei rechts (auf dem Server) öffnet nur eine **vorübergehende Kopie**. Änderungen daran landen nicht auf dem Server – siehe [diese Frage](faq-sftp-zurueck).

> Legen Sie vor größeren Änderungen eine Sicherungskopie der Datei auf dem Server an, etwa mit \`cp datei datei.bak\`.
`,
    related: ["sftp", "ssh"],
  },
  {
    id: "wie-rdp-domaene",
    section: "wie",
    title: "… mich per Remotedesktop an einer Domäne anmelden?",
    summary:
      "Schreiben Sie die Domäne in den Benutzernamen (DOMÄNE\\benutzer oder benutzer@domäne) oder tragen Sie sie im Feld „Domäne“ der Verbindung ein.",
    keywords: [
      "Domäne",
      "Domain",
      "Active Directory",
      "AD",
      "Domänenanmeldung",
      "UPN",
      "Remotedesktop",
    ],
    body: `
Sie haben zwei Möglichkeiten:

- **Im Benutzernamen:** Tragen Sie in den Credentials den Benutzernamen mit Domäne ein, entweder als \`NORD\\mmuster\` oder als \`mmuster@nord.local\`. So gilt die Domäne für alle Verbindungen, die diese Credentials nutzen.
- **In der Verbindung:** Tragen Sie im Tab „Remotedesktop“ der Verbindung im Feld „Domäne“ die Domäne ein (etwa \`NORD\`) und lassen Sie den Benutzernamen ohne Domäne.

Bleibt das Feld „Domäne“ leer, nimmt Olvande die Domäne aus den Credentials.

## Lokale Konten

Für ein lokales Konto des Rechners (kein Domänenkonto) lassen Sie das Feld „Domäne“ leer und tragen nur den Benutzernamen ein. Lehnt der Server das ab, schreiben Sie den Rechnernamen oder einen Punkt als Domäne davor: \`.\\administrator\`.

> Klappt die Anmeldung nicht, hilft [Remotedesktop meldet einen Anmelde- oder NLA-Fehler](faq-rdp-nla).
`,
    related: ["rdp", "credentials"],
  },
  {
    id: "wie-strg-alt-entf",
    section: "wie",
    title: "… Strg+Alt+Entf an den entfernten Rechner senden?",
    summary:
      "Im Remotedesktop drücken Sie Strg+Alt+Ende; bei VNC klicken Sie oben rechts auf „Strg+Alt+Entf senden“.",
    keywords: [
      "Strg+Alt+Entf",
      "Ctrl+Alt+Del",
      "Affengriff",
      "Sicherheitsbildschirm",
      "Task-Manager",
      "Strg+Alt+Ende",
    ],
    body: `
[[Strg+Alt+Entf]] fängt Ihr eigener Desktop ab; die Tastenkombination erreicht die Sitzung nicht. So senden Sie die Tastenkombination trotzdem:

| Verbindungsart | So geht es |
| Remotedesktop | [[Strg+Alt+Ende]] drücken, während die Sitzung den Fokus hat |
| VNC | oben rechts in der Sitzung auf „Strg+Alt+Entf senden“ klicken |

Der entfernte Rechner zeigt dann seinen Sicherheitsbildschirm mit Sperren, Abmelden, Kennwort ändern und Task-Manager.

> Bei VNC fehlt die Schaltfläche, wenn die Verbindung auf „Nur ansehen“ steht – dann sendet Olvande gar keine Eingaben.
`,
    related: ["rdp", "vnc"],
  },
  {
    id: "wie-seriell",
    section: "wie",
    title: "… an die Konsole eines Switches (serielles Kabel)?",
    summary:
      "Stecken Sie den USB-Seriell-Adapter ein, legen Sie eine serielle Verbindung mit der gefundenen Schnittstelle an und stellen Sie die Baudrate des Geräts ein.",
    keywords: [
      "Konsolenkabel",
      "Console",
      "serielles Kabel",
      "USB-Seriell",
      "ttyUSB",
      "Rollover",
      "Switch",
      "Baudrate",
    ],
    body: `
1. Stecken Sie den USB-Seriell-Adapter ein und verbinden Sie das Konsolenkabel mit dem Konsolenanschluss des Geräts (oft „Console“ beschriftet, RJ45 oder USB).
2. Legen Sie eine neue Verbindung der Art „Seriell…“ an. Unter dem Feld „Schnittstelle“ zeigt Olvande die gefundenen Schnittstellen, zum Beispiel \`/dev/ttyUSB0\`; klicken Sie die passende an.
3. Stellen Sie im Tab „Seriell“ die „Baudrate“ ein, die das Handbuch des Geräts nennt – meist 9600, bei neueren Geräten oft 115200. Die übrigen Werte bleiben auf 8 Datenbits, keine Parität, 1 Stoppbit (8N1).
4. Speichern und verbinden Sie. Drücken Sie im Terminal ein- oder zweimal [[Enter]], damit das Gerät seine Eingabeaufforderung zeigt.

## Wird keine Schnittstelle gefunden?

- Ziehen Sie den Adapter ab und stecken Sie ihn wieder ein. Der Befehl \`ls /dev/ttyUSB* /dev/ttyACM*\` in einem Terminal Ihres Rechners zeigt, ob das System ihn erkannt hat.
- Die gängigen Adapter (FTDI, Prolific, CH340, CP210x) bringt Linux selbst mit; sehr alte oder exotische Adapter brauchen eventuell einen eigenen Treiber.
- Meldet Olvande beim Verbinden fehlende Rechte, muss Ihr Benutzerkonto zur Gruppe \`dialout\` gehören (\`sudo usermod -aG dialout $USER\`, danach ab- und wieder anmelden).

> Erscheinen nur wirre Zeichen, passt die Baudrate nicht – siehe [Die serielle Verbindung zeigt nichts oder wirre Zeichen](faq-seriell).
`,
    related: ["seriell"],
  },
  {
    id: "wie-web-zertifikat",
    section: "wie",
    title: "… die Weboberfläche eines Geräts mit eigenem Zertifikat öffnen?",
    summary:
      "Schalten Sie in der Web-Verbindung „Zertifikatsfehler ignorieren“ ein und verbinden Sie neu.",
    keywords: [
      "Zertifikat",
      "selbstsigniert",
      "Zertifikatsfehler",
      "HTTPS",
      "unsicher",
      "Drucker",
      "Firewall",
    ],
    body: `
Drucker, Switches, Firewalls und USV-Anlagen bringen oft ein selbst erstelltes Zertifikat mit, dem kein Browser vertraut. Olvande zeigt solche Seiten zunächst nicht an.

1. Öffnen Sie die Web-Verbindung mit [[F2]].
2. Schalten Sie im Tab „Web“ die Einstellung „Zertifikatsfehler ignorieren“ ein und speichern Sie.
3. Verbinden Sie neu – über „Neu verbinden“ in der Tab-Leiste oder **Verbindung → Neu verbinden**.

Die Ausnahme gilt nur für diese eine Verbindung. Olvande öffnet solche Seiten in einem eigenen Browserprofil, getrennt von Ihren übrigen Web-Verbindungen.

!> Schalten Sie die Einstellung nur ein, wenn Sie sicher sind, dass die Adresse stimmt und das Gerät in Ihrem eigenen oder dem Kundennetz steht. Ein Zertifikatsfehler kann auch bedeuten, dass sich jemand zwischen Sie und das Gerät geschaltet hat.
`,
    related: ["web"],
  },
  {
    id: "wie-web-anmelden",
    section: "wie",
    title: "… mich an Weboberflächen automatisch anmelden lassen?",
    summary:
      "Geben Sie der Web-Verbindung Credentials; Olvande trägt Benutzername und Passwort in das Anmeldeformular ein, abschicken müssen Sie selbst.",
    keywords: [
      "automatisch anmelden",
      "Autofill",
      "Anmeldeformular",
      "Login",
      "ausfüllen",
      "Web-Anmeldung",
    ],
    body: `
1. Wählen Sie in der Web-Verbindung im Tab „Allgemein“ unter „Anmeldung“ die Credentials für die Weboberfläche – oder tragen Sie mit „Benutzername & Passwort“ eine Anmeldung nur für diese Verbindung ein.
2. Im Tab „Web“ ist „Anmeldeformular ausfüllen“ von Haus aus eingeschaltet.
3. Verbinden Sie. Sobald die Anmeldeseite geladen ist, stehen Benutzername und Passwort in den Feldern. Klicken Sie auf die Anmelde-Schaltfläche der Seite.

## Grenzen

- Olvande füllt nur Formulare auf genau der eingetragenen Adresse aus. Leitet das Gerät auf eine andere Adresse um, trägt Olvande nichts ein – ein Schutz davor, Ihr Passwort einer fremden Seite zu geben.
- Manche Seiten bauen ihr Formular ungewöhnlich auf; dann bleiben die Felder leer und Sie tippen selbst.
- Das Ausfüllen gilt nur für Seiten, die in Olvande angezeigt werden, nicht im Standardbrowser.

> Fragt der Webserver selbst mit einem kleinen Anmeldefenster nach (htpasswd), hilft [diese Anleitung](wie-htpasswd).
`,
    related: ["web", "credentials"],
  },
  {
    id: "wie-htpasswd",
    section: "wie",
    title: "… eine mit htpasswd geschützte Seite ohne Anmeldefenster öffnen?",
    summary:
      "Die Einstellung „HTTP-Anmeldung (htpasswd)“ der Web-Verbindung beantwortet die Abfrage des Webservers automatisch.",
    keywords: [
      "htpasswd",
      "Basic Auth",
      "HTTP-Anmeldung",
      "Anmeldefenster",
      "Basisauthentifizierung",
      "401",
    ],
    body: `
Manche Seiten fragt nicht die Seite selbst, sondern der Webserver nach Benutzername und Passwort – mit dem kleinen Anmeldefenster des Browsers (htpasswd, „Basic Auth“). Olvande beantwortet diese Abfrage sofort und ohne Fenster.

Wählen Sie im Tab „Web“ der Verbindung unter „HTTP-Anmeldung (htpasswd)“:

| Auswahl | Wirkung |
| Mit den Credentials der Verbindung | nimmt dieselbe Anmeldung wie unter „Anmeldung“ im Tab „Allgemein“ (Standard) |
| Mit eigenen Credentials | nimmt andere gespeicherte Credentials, die Sie im Feld „Credentials für die HTTP-Anmeldung“ wählen |
| Mit Benutzername & Passwort | Sie tragen Benutzername und Passwort direkt darunter ein; sie gelten nur für diese Verbindung |
| Aus | Olvande antwortet nicht; das Anmeldefenster erscheint |

Olvande antwortet nur für die Adresse der Verbindung. Sind die Daten falsch, erscheint beim zweiten Versuch das normale Anmeldefenster, in das Sie die richtigen Daten tippen können.
`,
    related: ["web", "wie-web-anmelden"],
  },
  {
    id: "wie-passwortmanager",
    section: "wie",
    title: "… für Weboberflächen meinen Passwortmanager nutzen?",
    summary:
      "Lassen Sie Web-Verbindungen im Standardbrowser öffnen – für alle in den Einstellungen oder einzeln unter „Öffnen in“.",
    keywords: [
      "Passwortmanager",
      "Standardbrowser",
      "Browser",
      "Firefox",
      "Chrome",
      "extern öffnen",
    ],
    body: `
In Olvande angezeigte Seiten haben ein eigenes Browserprofil ohne Ihre Browser-Erweiterungen. Wollen Sie Ihren Passwortmanager und die gespeicherten Anmeldungen Ihres Browsers nutzen, öffnen Sie die Seiten im Standardbrowser.

## Für alle Web-Verbindungen

Öffnen Sie **Extras → Einstellungen…** und schalten Sie unter „Web-Verbindungen“ die Einstellung „Im Standardbrowser öffnen statt in Olvande“ ein. Das gilt für alle Web-Verbindungen, deren „Öffnen in“ auf „Wie in den Einstellungen“ steht.

## Für einzelne Verbindungen

Wählen Sie im Tab „Web“ der Verbindung unter „Öffnen in“:

- „Im Standardbrowser“ – diese Verbindung öffnet immer im Browser,
- „In Olvande“ – diese Verbindung bleibt immer in Olvande,
- „Wie in den Einstellungen“ – folgt der Einstellung oben.

> Eine Seite, die gerade in Olvande offen ist, holen Sie mit der Schaltfläche „Im Standardbrowser öffnen“ in ihrer Werkzeugleiste in den Browser.
`,
    related: ["web", "einstellungen"],
  },
  {
    id: "wie-verschieben",
    section: "wie",
    title: "… Verbindungen in einen anderen Ordner oder ein anderes Projekt verschieben?",
    summary:
      "Ziehen Sie die Verbindung im Navigator auf den neuen Ordner oder das Projekt – oder ändern Sie im Editor den „Ablageort“.",
    keywords: [
      "verschieben",
      "umziehen",
      "Drag and Drop",
      "ziehen",
      "Ablageort",
      "umsortieren",
      "Ordner wechseln",
    ],
    body: `
## Ziehen im Navigator

Ziehen Sie die Verbindung im Bereich „Projekte“ mit der Maus auf den Ordner oder das Projekt, in das sie gehört. Ordner lassen sich genauso verschieben – mit allem, was darin liegt.

## Im Editor

Öffnen Sie die Verbindung mit [[F2]] und wählen Sie im Tab „Allgemein“ unter „Ablageort“ das Projekt und den Ordner. Klicken Sie auf „Speichern“.

## Was sich ändert

Geerbte Credentials kommen nach dem Verschieben vom neuen Ordner und Projekt. Wechselt eine Verbindung im Editor das Projekt, stellt Olvande ihre Anmeldung auf „Geerbt“ zurück, weil Projekt-Credentials nur in ihrem eigenen Projekt gelten. Prüfen Sie nach einem Umzug in ein anderes Projekt unter „Anmeldung“, ob die richtige Anmeldung gewählt ist.

> Ein Ordner lässt sich nicht in sich selbst oder einen seiner Unterordner verschieben.
`,
    related: ["navigator", "vererbung"],
  },
  {
    id: "wie-viele-geraete",
    section: "wie",
    title: "… viele gleichartige Geräte schnell anlegen?",
    summary:
      "Richten Sie eine Verbindung fertig ein, duplizieren Sie sie mit Strg+D und ändern Sie nur Name und Host.",
    keywords: [
      "duplizieren",
      "kopieren",
      "Vorlage",
      "viele Geräte",
      "Strg+D",
      "schnell anlegen",
      "Kopie",
    ],
    body: `
1. Legen Sie die erste Verbindung vollständig an – mit Anmeldung und allen Einstellungen im Tab der Verbindungsart.
2. Markieren Sie sie im Navigator und drücken Sie [[Strg+D]] (oder **Bearbeiten → Duplizieren**). Die Kopie erscheint mit dem Zusatz „(Kopie)“ im selben Ordner.
3. Öffnen Sie die Kopie mit [[F2]], ändern Sie Name und Host und speichern Sie.
4. Wiederholen Sie das für jedes weitere Gerät.

Eine eigene Anmeldung der Vorlage („Benutzername & Passwort“) bekommt jede Kopie als eigene Kopie; gespeicherte Credentials teilen sich die Verbindungen dagegen, sodass eine Passwortänderung für alle gilt.

> Geht es um sehr viele Geräte, die schon in Royal TS stehen, ist der [Import](import) schneller.
`,
    related: ["verbindungen", "import"],
  },
  {
    id: "wie-schnell-finden",
    section: "wie",
    title: "… eine Verbindung schnell finden?",
    summary: "Mit Strg+K, dem Filter des Navigators oder den Favoriten.",
    keywords: ["finden", "suchen", "Suche", "Filter", "Favoriten", "Strg+K", "schnell"],
    body: `
## Suchen & Befehle

Drücken Sie [[Strg+K]] und tippen Sie Teile von Name, Host oder Projekt, zum Beispiel „nord sql“. [[Enter]] verbindet sofort mit dem ersten Treffer. Mehr unter [Suchen & Befehle](befehlssuche).

## Filter im Navigator

Tippen Sie oben im Navigator in das Feld „Filtern…“. Der Navigator zeigt dann nur Verbindungen, deren Name, Host oder Notizen den Text enthalten. Mit [[↓]] springen Sie in die Treffer, mit [[Esc]] leeren Sie den Filter.

## Favoriten

Verbindungen, die Sie oft brauchen, markieren Sie mit Rechtsklick → „Zu Favoriten“ oder über **Bearbeiten → Favorit umschalten**. Sie stehen dann oben im Navigator unter „Favoriten“ und auf der Startseite.
`,
    related: ["befehlssuche", "navigator"],
  },
  {
    id: "wie-royalts",
    section: "wie",
    title: "… von Royal TS umsteigen?",
    summary:
      "Speichern Sie Ihr Royal-TS-Dokument, importieren Sie es über „Aus Royal TS importieren…“ und prüfen Sie das Ergebnis.",
    keywords: ["Royal TS", "umsteigen", "Wechsel", "rtsz", "rtsx", "Migration", "übernehmen"],
    body: `
1. **Dokument speichern.** Speichern Sie in Royal TS das Dokument mit Ihren Verbindungen als \`.rtsz\` oder \`.rtsx\`. Ist es mit einem Kennwort verschlüsselt, speichern Sie es vorher ohne Verschlüsselung.
2. **Importieren.** Wählen Sie **Datei → Aus Royal TS importieren…** und wählen Sie das Dokument aus oder ziehen Sie es aus dem Dateimanager in den Dialog. Olvande zeigt eine Vorschau: wie viele Verbindungen je Art, Ordner und Credentials übernommen werden.
3. **Anmeldung und Ziel wählen.** Unter „Credentials“ wählen Sie „Aus Royal TS übernehmen“ oder vorhandene Credentials „Für alle: …“. Unter „Ziel“ legen Sie ein neues Projekt an oder wählen ein bestehendes. Klicken Sie auf „… Verbindungen importieren“.
4. **Prüfen.** Öffnen Sie einige Verbindungen und verbinden Sie sich testweise.

> Passwörter übernimmt der Import nicht, weil Royal TS sie verschlüsselt speichert. Olvande fragt beim ersten Verbinden danach und kann sie im Tresor speichern. Schneller geht es mit [Projekt-Credentials](wie-gleiche-anmeldung).
`,
    related: ["import"],
  },
  {
    id: "wie-uebertragen",
    section: "wie",
    title: "… meinen Datenbestand auf einen anderen Rechner (z. B. Laptop) übertragen?",
    summary:
      "Erstellen Sie auf dem alten Rechner eine Sicherung und übernehmen Sie sie auf dem neuen beim ersten Start.",
    keywords: ["übertragen", "umziehen", "neuer Rechner", "Laptop", "Export", "mitnehmen", "Umzug"],
    body: `
1. **Sicherung auf dem alten Rechner.** Öffnen Sie **Extras → Einstellungen…** und klicken Sie unter „Datensicherung & Übertragung“ auf „Sicherung jetzt erstellen“. Olvande meldet, wo die Datei liegt.
2. **Datei übertragen.** Bringen Sie die Datei auf den neuen Rechner, zum Beispiel über einen USB-Stick oder ein Netzlaufwerk.
3. **Auf dem neuen Rechner übernehmen.** Starten Sie Olvande dort zum ersten Mal. Klicken Sie auf dem Bildschirm „Tresor einrichten“ auf „Stattdessen Daten aus einer Sicherung übernehmen…“, wählen Sie die Datei und klicken Sie auf „Wiederherstellen“.
4. **Entsperren.** Entsperren Sie mit dem Master-Passwort, das zur Zeit der Sicherung galt.

!> Die Passwörter in der Sicherung sind mit dem Master-Passwort verschlüsselt, aber Namen, Hosts und Notizen stehen lesbar darin. Behandeln Sie die Datei wie einen Schlüsselbund und löschen Sie Kopien auf Sticks nach dem Übertragen.

> „Entsperren mit der Desktop-Anmeldung“ gehört zum alten Rechner. Schalten Sie es auf dem neuen bei Bedarf unter **Extras → Einstellungen…** wieder ein.
`,
    related: ["sicherung", "wiederherstellen"],
  },
  {
    id: "wie-regelmaessig-sichern",
    section: "wie",
    title: "… regelmäßig sichern?",
    summary:
      "Wählen Sie einen Sicherungsordner auf einem Netzlaufwerk, sichern Sie in einem festen Rhythmus und räumen Sie alte Sicherungen auf.",
    keywords: [
      "regelmäßig",
      "Sicherung",
      "Backup",
      "Netzlaufwerk",
      "NAS",
      "automatisch sichern",
      "Rhythmus",
    ],
    body: `
Olvande sichert nicht von selbst. So machen Sie es sich zur Gewohnheit:

1. **Sicherungsordner wählen.** Klicken Sie in **Extras → Einstellungen…** unter „Datensicherung & Übertragung“ auf „Ändern…“ und wählen Sie einen Ordner, der selbst gesichert wird – etwa ein Netzlaufwerk oder einen Ordner, den Ihr Cloud-Programm abgleicht.
2. **Festen Rhythmus wählen.** Klicken Sie zum Beispiel jeden Freitag und nach jedem größeren Umbau auf „Sicherung jetzt erstellen“. Jede Sicherung bekommt Datum und Uhrzeit in den Dateinamen, etwa \`vantorel-2026-03-06_16-30.db\`; ältere Sicherungen bleiben so erhalten.
3. **Aufräumen.** Löschen Sie im Sicherungsordner ab und zu alte Sicherungen und behalten Sie zum Beispiel die letzten zehn.

> Nach einer Änderung des Master-Passworts brauchen ältere Sicherungen weiterhin das alte Passwort. Erstellen Sie danach gleich eine neue Sicherung.
`,
    related: ["sicherung"],
  },
  {
    id: "wie-sperren",
    section: "wie",
    title: "… Olvande schnell sperren, wenn ich den Platz verlasse?",
    summary:
      "Strg+L sperrt den Tresor und trennt alle Sitzungen; die Bildschirmsperre des Desktops lässt die Sitzungen weiterlaufen.",
    keywords: [
      "sperren",
      "Tresor sperren",
      "Strg+L",
      "Platz verlassen",
      "Bildschirmsperre",
      "Pause",
    ],
    body: `
| Sie drücken | Wirkung |
| [[Strg+L]] (oder **Datei → Tresor sperren**) | Olvande sperrt den Tresor und trennt **alle** Sitzungen. Zum Weiterarbeiten geben Sie das Master-Passwort ein und verbinden neu. |
| die Bildschirmsperre Ihres Desktops, meist [[Super+L]] | Der ganze Bildschirm wird gesperrt; Olvande und alle Sitzungen laufen weiter. Nach dem Entsperren arbeiten Sie dort weiter, wo Sie waren. |

Für eine kurze Pause am eigenen Rechner ist die Bildschirmsperre des Desktops meist die bessere Wahl. [[Strg+L]] ist richtig, wenn niemand an Ihre Zugangsdaten kommen soll, auch wenn der Rechner entsperrt bleibt – etwa an einem fremden Arbeitsplatz.

> Auch ein Klick auf „Tresor entsperrt“ rechts in der Statusleiste sperrt den Tresor. Wie sich Olvande von selbst sperrt, steht unter [Automatisch sperren](auto-sperre).
`,
    related: ["tresor", "auto-sperre"],
  },
  {
    id: "wie-autostart",
    section: "wie",
    title: "… Olvande automatisch beim Anmelden starten?",
    summary: "Setzen Sie im Menü des Symbols im Infobereich den Haken bei „Beim Anmelden starten“.",
    keywords: ["Autostart", "automatisch starten", "beim Anmelden", "Systemstart", "Infobereich"],
    body: `
1. Klicken Sie mit der rechten Maustaste auf das Symbol von Olvande im Infobereich Ihres Desktops.
2. Wählen Sie „Beim Anmelden starten“. Ein Haken zeigt, dass die Einstellung an ist.

Olvande startet nun jedes Mal, wenn Sie sich an Ihrem Desktop anmelden. Dazu legt es einen Autostart-Eintrag in Ihrem Benutzerkonto an (\`~/.config/autostart/com.vantorel.app.desktop\`). Ein erneuter Klick auf „Beim Anmelden starten“ entfernt ihn wieder.

> Zusammen mit „Entsperren mit der Desktop-Anmeldung“ ist Olvande nach dem Anmelden sofort einsatzbereit – siehe [Entsperren mit der Desktop-Anmeldung](windows-anmeldung).
`,
    related: ["autostart"],
  },
  {
    id: "wie-hostschluessel",
    section: "wie",
    title: "… mit einem Server verbinden, dessen Hostschlüssel sich geändert hat?",
    summary:
      "Brechen Sie zuerst ab, klären Sie die Änderung mit dem Betreiber, vergleichen Sie den Fingerabdruck und vertrauen Sie erst dann dem neuen Schlüssel.",
    keywords: [
      "Hostschlüssel geändert",
      "Fingerabdruck",
      "Man-in-the-Middle",
      "neuer Schlüssel",
      "Warnung",
      "Neuinstallation",
    ],
    body: `
Meldet Olvande „Hostschlüssel hat sich geändert!“, weist sich der Server anders aus als beim letzten Mal.

1. **Abbrechen.** Klicken Sie zunächst auf „Abbrechen“. Es wird nichts gesendet, auch kein Passwort.
2. **Nachfragen.** Fragen Sie den Betreiber oder Kollegen, ob der Server neu installiert, ersetzt oder sein SSH-Dienst neu eingerichtet wurde. Auch eine geänderte IP-Adresse, hinter der jetzt ein anderer Rechner steht, ist ein häufiger Grund.
3. **Fingerabdruck vergleichen.** Lassen Sie sich den neuen Fingerabdruck auf einem sicheren Weg geben – etwa über die Konsole des Servers mit \`ssh-keygen -lf /etc/ssh/ssh_host_ed25519_key.pub\` – und vergleichen Sie ihn Zeichen für Zeichen mit dem im Dialog.
4. **Vertrauen.** Stimmen Ursache und Fingerabdruck, verbinden Sie neu und klicken Sie auf „Trotzdem vertrauen“. Olvande merkt sich den neuen Schlüssel.

!> Können Sie die Änderung nicht erklären, verbinden Sie sich nicht. Dann kann jemand versuchen, sich zwischen Sie und den Server zu schalten und Ihr Passwort abzufangen.
`,
    related: ["hostschluessel"],
  },
];
