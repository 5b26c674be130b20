import type { HelpTopic } from "../helpTopic";

export const grundlagenTopics: HelpTopic[] = [
  {
    id: "begriffe",
    section: "grundlagen",
    title: "Projekte, Ordner und Verbindungen",
    summary:
      "Wie Olvande Ihre Zugänge ordnet: Projekte enthalten Ordner und Verbindungen, Credentials liefern die Anmeldung.",
    keywords: [
      "Begriffe",
      "Projekt",
      "Ordner",
      "Verbindung",
      "Credentials",
      "Struktur",
      "Mandant",
      "Kunde",
    ],
    body: `
Olvande ordnet Ihre Zugänge in vier Arten von Einträgen:

| Begriff | Was es ist | Beispiel |
| Projekt | die oberste Ebene, meist ein Kunde oder Standort | „Nordwerk Logistik GmbH“ |
| Ordner | eine Gruppe innerhalb eines Projekts, beliebig verschachtelt | „Server“, „Netzwerk“, „Halle 2“ |
| Verbindung | ein Zugang zu einem Gerät mit Verbindungsart, Host und Einstellungen | „sql01“ per Remotedesktop, „core-switch“ per SSH |
| Credentials | gespeicherte Zugangsdaten: Benutzername mit Passwort oder SSH-Schlüssel | „Domänen-Admin Nord“ |

## Wie sie zusammenhängen

- Jede Verbindung gehört zu genau einem Projekt und liegt dort entweder direkt im Projekt oder in höchstens einem Ordner. Der Ordner kann selbst in anderen Ordnern liegen.
- Credentials gelten entweder global (in allen Projekten auswählbar) oder für ein Projekt (nur dort auswählbar).
- Ein Projekt kann **Standard-Credentials** haben, ein Ordner eigene Credentials. Sie werden nach unten vererbt: Eine Verbindung ohne eigene Anmeldung nutzt die ihres Ordners, sonst die des nächsthöheren Ordners und zuletzt die des Projekts. Einzelheiten unter [Vererbung von Credentials](vererbung).

> Wo eine Verbindung liegt, bestimmt also auch, mit welcher Anmeldung sie sich verbindet. Im Editor heißt diese Angabe „Ablageort“.
`,
    related: ["projekte", "ordner", "verbindungen", "vererbung"],
  },
  {
    id: "tresor",
    section: "grundlagen",
    title: "Der Tresor und das Master-Passwort",
    summary:
      "Alle Passwörter, Passphrasen und Schlüssel liegen verschlüsselt im Tresor, den nur Ihr Master-Passwort öffnet.",
    keywords: [
      "Tresor",
      "Master-Passwort",
      "Verschlüsselung",
      "entsperren",
      "sperren",
      "Sicherheit",
      "Masterpasswort",
      "Kennwort",
    ],
    body: `
Der Tresor schützt alles, womit Sie sich an Kundensystemen anmelden.

## Was verschlüsselt ist

Jedes gespeicherte Passwort, jede Passphrase und jeder private SSH-Schlüssel wird einzeln mit XChaCha20-Poly1305 verschlüsselt. Der Schlüssel dafür ist ein zufälliger Datenschlüssel, der seinerseits mit einem Schlüssel aus Ihrem Master-Passwort verschlossen ist. Diesen Schlüssel leitet Olvande mit Argon2id ab (64 MiB Speicher, 3 Durchgänge) – das macht Rateversuche sehr teuer.

Das Master-Passwort selbst speichert Olvande nirgends. Ob es stimmt, erkennt Olvande nur daran, dass sich der Datenschlüssel damit öffnen lässt.

## Was nicht verschlüsselt ist

Namen von Projekten, Ordnern und Verbindungen, Hosts, Ports, Benutzernamen, Einstellungen und Notizen liegen lesbar in der Datenbank, damit Olvande sie auch bei gesperrtem Tresor verwalten und durchsuchen kann. Schreiben Sie deshalb [keine Passwörter in die Notizen](faq-notizen).

## Entsperren

Beim Start zeigt Olvande „Tresor entsperren“. Geben Sie das Master-Passwort ein und klicken Sie auf „Entsperren“. Erst dann sind Navigator und Sitzungen verfügbar. Wie der Tresor ohne Passwort aufgeht, steht unter [Entsperren mit der Desktop-Anmeldung](windows-anmeldung).

## Sperren

Mit [[Strg+L]], **Datei → Tresor sperren** oder einem Klick auf „Tresor entsperrt“ in der Statusleiste sperren Sie den Tresor. Olvande sperrt ihn auch [automatisch](auto-sperre) nach einer Zeit ohne Eingabe.

!> Beim Sperren trennt Olvande **alle** offenen Sitzungen, denn ohne Tresor gibt es keine Anmeldedaten.

## Master-Passwort vergessen?

Es lässt sich nicht zurücksetzen – niemand, auch nicht der Hersteller, kann die Daten ohne das Passwort entschlüsseln. Was Sie dann noch tun können, steht unter [Ich habe mein Master-Passwort vergessen](faq-master-vergessen). Ändern können Sie es jederzeit unter [Master-Passwort ändern](master-passwort-aendern).
`,
    related: ["windows-anmeldung", "auto-sperre", "master-passwort-aendern", "credentials"],
  },
  {
    id: "windows-anmeldung",
    section: "grundlagen",
    title: "Entsperren mit der Desktop-Anmeldung",
    summary:
      "Olvande öffnet den Tresor beim Start ohne Master-Passwort, solange Sie an Ihrem Desktop angemeldet sind – gedacht für persönliche, verschlüsselte Rechner.",
    keywords: [
      "Desktop-Anmeldung",
      "Schlüsselbund",
      "ohne Passwort",
      "automatisch entsperren",
      "merken",
      "Keyring",
      "KWallet",
    ],
    body: `
## Einschalten

Öffnen Sie **Extras → Einstellungen…** und schalten Sie unter „Desktop-Anmeldung“ die Einstellung „Tresor auf diesem PC automatisch mit der Desktop-Anmeldung entsperren“ ein. Der Tresor muss dafür entsperrt sein.

Olvande legt dann eine Kopie des Tresorschlüssels im Datenordner ab und verschließt sie mit einem Schlüssel, der im Schlüsselbund Ihres Benutzerkontos liegt (etwa GNOME-Schlüsselbund oder KWallet). Der Schlüsselbund öffnet sich normalerweise mit Ihrer Anmeldung am Desktop – und damit auch der Tresor.

## Was sich ändert

- **Beim Start** entsperrt Olvande den Tresor ohne Nachfrage.
- **Sperren Sie von Hand** ([[Strg+L]]), bleibt der Tresor gesperrt, bis Sie das Master-Passwort eingeben oder auf „Mit der Desktop-Anmeldung entsperren“ klicken. Beim nächsten Start öffnet er sich wieder von selbst.
- **Automatisch sperren** hat keine Wirkung mehr, weil der Tresor ohnehin ohne Passwort aufginge.

## Wann es passt – und wann nicht

Empfehlenswert ist es nur auf einem persönlichen Rechner mit eigenem Benutzerkonto, verschlüsselter Festplatte und Bildschirmsperre. Wer an Ihrem entsperrten Desktop sitzt, hat damit Zugriff auf alle Zugangsdaten.

Lassen Sie es aus auf Rechnern, die Sie mit anderen teilen, auf unverschlüsselten Laptops und überall, wo sich mehrere Personen ein Benutzerkonto teilen.

## Neu einschalten

Der gemerkte Schlüssel gilt nur für dieses Benutzerkonto auf diesem Rechner. Schalten Sie die Einstellung neu ein

- nach dem Übertragen Ihrer Daten auf einen anderen Rechner,
- nach dem Wiederherstellen einer Sicherung,
- wenn Ihr Schlüsselbund zurückgesetzt oder neu angelegt wurde, etwa nachdem ein Administrator Ihr Anmeldepasswort zurückgesetzt hat.

> Klappt das Entsperren nicht mehr, meldet Olvande „Entsperren mit der Desktop-Anmeldung ist nicht möglich – bitte Master-Passwort eingeben.“ Entsperren Sie dann mit dem Master-Passwort und schalten Sie die Einstellung aus und wieder ein.
`,
    related: ["tresor", "auto-sperre", "einstellungen"],
  },
  {
    id: "auto-sperre",
    section: "grundlagen",
    title: "Automatisch sperren",
    summary:
      "Olvande sperrt den Tresor nach einer wählbaren Zeit ohne Eingabe – aber nie, solange eine Sitzung offen ist.",
    keywords: [
      "automatisch sperren",
      "Auto-Sperre",
      "Inaktivität",
      "Zeitlimit",
      "Timeout",
      "Sperrzeit",
      "Minuten",
    ],
    body: `
Unter **Extras → Einstellungen…** wählen Sie im Abschnitt „Automatisch sperren“, nach welcher Zeit ohne Eingabe Olvande den Tresor sperrt:

| Auswahl | Wirkung |
| Nie | Olvande sperrt nie von selbst |
| Nach 5 Minuten | für Rechner in belebten Räumen |
| Nach 15 Minuten | ein guter Mittelweg im Büro |
| Nach 30 Minuten | Voreinstellung |
| Nach 1 Stunde | für ruhige Einzelarbeitsplätze |

Die Wahl gilt sofort und bleibt auch nach einem Neustart erhalten.

## Was als Eingabe zählt

Jede Mausbewegung, jeder Klick, jede Taste und jedes Drehen am Mausrad im Fenster von Olvande setzt die Zeit zurück. Arbeiten Sie in einem anderen Programm, läuft die Zeit weiter.

## Wann nicht gesperrt wird

- **Solange eine Sitzung offen ist**, sperrt Olvande nie – sonst würde eine laufende Arbeit getrennt. Die Zeit beginnt erst, wenn die letzte Sitzung geschlossen ist.
- **Mit der Desktop-Anmeldung** hat die Einstellung keine Wirkung, siehe [Entsperren mit der Desktop-Anmeldung](windows-anmeldung).

> Gehen Sie vom Platz weg, sperren Sie besser gleich selbst – siehe [… Olvande schnell sperren](wie-sperren).
`,
    related: ["tresor", "windows-anmeldung", "einstellungen"],
  },
  {
    id: "vererbung",
    section: "grundlagen",
    title: "Vererbung von Credentials",
    summary:
      "Eine Verbindung ohne eigene Anmeldung übernimmt die Credentials ihres Ordners, der Ordner darüber oder die Standard-Credentials des Projekts.",
    keywords: [
      "Vererbung",
      "erben",
      "Geerbt",
      "Standard-Credentials",
      "Reihenfolge",
      "Anmeldung",
      "übernehmen",
    ],
    body: `
Beim Verbinden sucht Olvande die Anmeldung in dieser Reihenfolge:

1. die Anmeldung der Verbindung selbst – gewählte Credentials oder „Benutzername & Passwort“,
2. die Credentials ihres Ordners,
3. die Credentials der Ordner darüber, vom nächsten bis zum obersten,
4. die „Standard-Credentials“ des Projekts,
5. findet sich nichts, fragt Olvande beim Verbinden nach (siehe [Anmeldung beim Verbinden](anmeldedialog)).

Die erste Stelle, an der Credentials eingetragen sind, gilt; die weiteren werden nicht mehr angesehen.

## So zeigt es der Editor

Steht eine Verbindung oder ein Ordner auf der geerbten Auswahl, nennt sie, was gerade gilt und woher es kommt: „Geerbt: Domänen-Admin (von Server)“. Findet sich nichts, steht dort „Geerbt: keine – beim Verbinden abfragen“.

## Beispiel

| Eintrag | eingetragene Credentials | genutzt wird |
| Projekt „Nordwerk“ | Domänen-Admin | – |
| Ordner „Server“ | keine | – |
| Verbindung „sql01“ im Ordner „Server“ | Geerbt | Domänen-Admin (vom Projekt) |
| Ordner „Netzwerk“ | Netzwerk-Admin | – |
| Verbindung „core-switch“ im Ordner „Netzwerk“ | Geerbt | Netzwerk-Admin (vom Ordner) |
| Verbindung „fw01“ im Ordner „Netzwerk“ | root Firewall | root Firewall (eigene) |

## Passwort einmal ändern

Weil viele Verbindungen dieselben Credentials nutzen, ändern Sie ein neues Passwort nur an einer Stelle – siehe [… ein geändertes Passwort überall aktualisieren](wie-passwort-aendern).
`,
    related: ["credentials", "projekte", "ordner", "wie-gleiche-anmeldung"],
  },
];
