import type { Protocol, SettingsMap } from "../types/records";
import { defaultPort, protocolLabel, protocolOrder } from "./protocols";

export type SettingKind = "bool" | "number" | "text" | "select" | "connection" | "credential";

export interface SettingOption {
  value: string;
  label: string;
}

export interface SettingField {
  key: string;
  label: string;
  kind: SettingKind;
  default: boolean | number | string;
  min?: number;
  max?: number;
  options?: readonly SettingOption[];
  placeholder?: string;
  hint?: string;
  help?: string;
  // Shown only while this holds; `get` answers the current value of any key.
  showIf?: (get: (key: string) => unknown) => boolean;
  // For kind "connection": the protocols whose connections may be chosen.
  protocols?: readonly Protocol[];
}

const sameLabel = (...values: string[]): SettingOption[] =>
  values.map((value) => ({ value, label: value }));

const jumpHostHelp =
  "Eine andere SSH-Verbindung als Sprungserver. Olvande meldet sich zuerst dort an und baut die " +
  "eigentliche Verbindung durch diesen Server auf. Nötig, wenn das Ziel nur aus dem Kundennetz " +
  "erreichbar ist. Der Jump-Host nutzt seine eigenen Credentials.";

const sftpJumpHostField: SettingField = {
  key: "jumpHostId",
  label: "Jump-Host",
  kind: "connection",
  default: "",
  protocols: ["ssh"],
  help: jumpHostHelp,
};

export const jumpHostField: SettingField = {
  ...sftpJumpHostField,
  hint: "Verbindung wird über diesen SSH-Host getunnelt.",
};

export const terminalSettingFields: readonly SettingField[] = [
  {
    key: "highlight",
    label: "Ausgabe einfärben",
    kind: "bool",
    default: true,
    help:
      "Hebt wichtige Begriffe farbig hervor: Fehler rot, Warnungen gelb, Erfolg grün, IP-Adressen " +
      "türkis, MAC-Adressen violett, Links blau. Farben, die der Server selbst schickt, bleiben " +
      "unverändert; Vollbildprogramme wie vim oder htop werden nicht eingefärbt.",
  },
  {
    key: "fontSize",
    label: "Schriftgröße",
    kind: "number",
    default: 14,
    min: 8,
    max: 32,
    help:
      "Schriftgröße des Terminals in Pixeln (8–32). Größere Schrift zeigt weniger Zeilen und " +
      "Spalten; die Größe des Terminals auf dem Server passt sich automatisch an.",
  },
  {
    key: "scrollback",
    label: "Zeilen im Verlauf",
    kind: "number",
    default: 10000,
    min: 500,
    max: 200000,
    help:
      "Wie viele vergangene Zeilen Sie mit dem Mausrad zurückscrollen können (500–200.000). " +
      "Mehr Zeilen brauchen etwas mehr Arbeitsspeicher.",
  },
];

export const connectionSettingsSchema: Record<Protocol, readonly SettingField[]> = {
  ssh: [
    jumpHostField,
    {
      key: "keepaliveSecs",
      label: "Keepalive (Sekunden)",
      kind: "number",
      default: 30,
      min: 0,
      max: 3600,
      help:
        "Abstand, in dem Olvande ein kleines Lebenszeichen an den Server schickt. Verhindert, " +
        "dass Firewalls oder Router eine ruhige Sitzung trennen. 0 schaltet es ab.",
    },
    ...terminalSettingFields,
  ],
  sftp: [
    sftpJumpHostField,
    {
      key: "remotePath",
      label: "Start-Verzeichnis (remote)",
      kind: "text",
      default: "",
      placeholder: "Home-Verzeichnis",
      help:
        "Ordner auf dem Server, der beim Verbinden rechts geöffnet wird, z. B. /var/www. " +
        "Leer = Home-Verzeichnis des Benutzers.",
    },
    {
      key: "localPath",
      label: "Start-Verzeichnis (lokal)",
      kind: "text",
      default: "",
      placeholder: "Benutzerordner",
      help:
        "Ordner auf Ihrem Rechner, der beim Verbinden links geöffnet wird, z. B. C:\\Kunden\\Nord. " +
        "Leer = Ihr Benutzerordner.",
    },
    {
      key: "showHidden",
      label: "Versteckte Dateien anzeigen",
      kind: "bool",
      default: false,
      help:
        "Zeigt auf dem Server auch Dateien und Ordner, deren Name mit einem Punkt beginnt " +
        "(z. B. .ssh, .bashrc).",
    },
  ],
  rdp: [
    {
      key: "resolution",
      label: "Auflösung",
      kind: "select",
      default: "fit",
      options: [
        { value: "fit", label: "An Fenster anpassen" },
        { value: "1920x1080", label: "1920 × 1080" },
        { value: "1600x900", label: "1600 × 900" },
        { value: "1280x720", label: "1280 × 720" },
      ],
      help:
        "„An Fenster anpassen“ nimmt die Größe des Sitzungsbereichs und passt den entfernten " +
        "Desktop an, wenn Sie das Fenster verändern. Eine feste Auflösung bleibt gleich, egal wie " +
        "groß das Fenster ist.",
    },
    {
      key: "smartSizing",
      label: "Beim Verkleinern skalieren",
      kind: "bool",
      default: true,
      help:
        "Ist der entfernte Desktop größer als der verfügbare Platz, wird das Bild verkleinert " +
        "statt abgeschnitten. Schrift kann dann kleiner wirken.",
    },
    {
      key: "colorDepth",
      label: "Farbtiefe",
      kind: "select",
      default: "32",
      options: [
        { value: "32", label: "32 Bit" },
        { value: "24", label: "24 Bit" },
        { value: "16", label: "16 Bit" },
      ],
      help:
        "Weniger Farbtiefe braucht weniger Bandbreite. 16 Bit hilft bei sehr langsamen Leitungen, " +
        "sieht aber schlechter aus.",
    },
    {
      key: "domain",
      label: "Domäne",
      kind: "text",
      default: "",
      placeholder: "aus Credentials",
      help:
        "Windows-Domäne für die Anmeldung. Leer lassen, wenn der Benutzername sie schon enthält " +
        "(DOMÄNE\\benutzer oder benutzer@domäne) oder wenn ein lokales Konto verwendet wird.",
    },
    {
      key: "keyboardHook",
      label: "Windows-Tastenkombinationen (Alt+Tab, Win …)",
      kind: "select",
      default: "2",
      options: [
        { value: "2", label: "Nur im Vollbild an Remote" },
        { value: "1", label: "Immer an Remote" },
        { value: "0", label: "Lokal behalten" },
      ],
      help:
        "Bestimmt, ob Tasten wie Alt+Tab oder die Windows-Taste auf dem entfernten Rechner wirken " +
        "oder auf Ihrem eigenen.",
    },
    {
      key: "adminSession",
      label: "Konsolen-/Admin-Sitzung",
      kind: "bool",
      default: false,
      help:
        "Verbindet mit der Konsolensitzung des Servers (wie „mstsc /admin“). Nützlich für " +
        "Wartung, wenn alle normalen Sitzungen belegt sind.",
    },
    {
      key: "nla",
      label: "Authentifizierung auf Netzwerkebene (NLA)",
      kind: "bool",
      default: true,
      help:
        "Die Anmeldung wird geprüft, bevor der Server einen Desktop aufbaut. Sicherer und " +
        "Standard bei aktuellen Windows-Servern. Nur für sehr alte Systeme ausschalten.",
    },
    {
      key: "redirectClipboard",
      label: "Zwischenablage umleiten",
      kind: "bool",
      default: true,
      help: "Kopieren und Einfügen zwischen Ihrem Rechner und dem entfernten Desktop.",
    },
    {
      key: "redirectDrives",
      label: "Laufwerke umleiten",
      kind: "bool",
      default: false,
      help:
        "Ihre lokalen Laufwerke erscheinen auf dem entfernten Rechner. Praktisch zum Kopieren, " +
        "aber der entfernte Rechner kann dann auf Ihre Dateien zugreifen – nur bei Bedarf " +
        "einschalten.",
    },
    {
      key: "redirectPrinters",
      label: "Drucker umleiten",
      kind: "bool",
      default: false,
      help: "Ihre Drucker stehen auf dem entfernten Rechner zur Verfügung.",
    },
    {
      key: "redirectAudio",
      label: "Audio lokal wiedergeben",
      kind: "bool",
      default: true,
      help: "Töne des entfernten Rechners werden auf Ihrem Rechner abgespielt. Aus = kein Ton.",
    },
    {
      key: "gatewayHost",
      label: "RD-Gateway",
      kind: "text",
      default: "",
      placeholder: "optional",
      help:
        "Adresse eines Remotedesktop-Gateways, über das der Server erreicht wird, z. B. " +
        "gateway.kunde.de. Für das Gateway gelten die Credentials der Verbindung.",
    },
  ],
  vnc: [
    {
      key: "viewOnly",
      label: "Nur ansehen",
      kind: "bool",
      default: false,
      help:
        "Sie sehen den Bildschirm, senden aber keine Maus- und Tastatureingaben – zum Zuschauen, " +
        "ohne versehentlich etwas zu verändern.",
    },
    {
      key: "scale",
      label: "An Fenster anpassen",
      kind: "bool",
      default: true,
      help:
        "Das Bild wird auf die Größe des Sitzungsbereichs skaliert. Aus = Originalgröße mit " +
        "Bildlaufleisten. Lässt sich während der Sitzung umschalten.",
    },
  ],
  telnet: [...terminalSettingFields],
  serial: [
    {
      key: "baudRate",
      label: "Baudrate",
      kind: "select",
      default: "9600",
      options: sameLabel("1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"),
      help:
        "Übertragungsgeschwindigkeit. Muss zum Gerät passen – Switches und Router nutzen meist " +
        "9600 oder 115200. Bei falscher Baudrate erscheinen wirre Zeichen.",
    },
    {
      key: "dataBits",
      label: "Datenbits",
      kind: "select",
      default: "8",
      options: sameLabel("5", "6", "7", "8"),
      help: "Bits pro Zeichen. Fast immer 8.",
    },
    {
      key: "parity",
      label: "Parität",
      kind: "select",
      default: "none",
      options: [
        { value: "none", label: "Keine" },
        { value: "odd", label: "Ungerade" },
        { value: "even", label: "Gerade" },
      ],
      help:
        "Prüfbit zur Fehlererkennung. Fast immer „Keine“ (die übliche Einstellung 8N1 = " +
        "8 Datenbits, keine Parität, 1 Stoppbit).",
    },
    {
      key: "stopBits",
      label: "Stoppbits",
      kind: "select",
      default: "1",
      options: sameLabel("1", "2"),
      help: "Bits am Ende jedes Zeichens. Fast immer 1.",
    },
    {
      key: "flowControl",
      label: "Flusssteuerung",
      kind: "select",
      default: "none",
      options: [
        { value: "none", label: "Keine" },
        { value: "software", label: "XON/XOFF" },
        { value: "hardware", label: "RTS/CTS" },
      ],
      help:
        "Wie Gerät und Rechner sich absprechen, wenn einer nicht schnell genug ist. Meist " +
        "„Keine“; nur ändern, wenn das Handbuch des Geräts es verlangt.",
    },
    ...terminalSettingFields,
  ],
  web: [
    {
      key: "openIn",
      label: "Öffnen in",
      kind: "select",
      default: "default",
      options: [
        { value: "default", label: "Wie in den Einstellungen" },
        { value: "embedded", label: "In Olvande" },
        { value: "external", label: "Im Standardbrowser" },
      ],
      help:
        "„Im Standardbrowser“ öffnet die Seite in Ihrem gewohnten Browser (Chrome, Firefox, " +
        "Edge …) – mit Ihrem Passwortmanager und seinen gespeicherten Anmeldungen. „In Olvande“ " +
        "zeigt sie eingebettet mit eigenem Profil. „Wie in den Einstellungen“ folgt der Vorgabe " +
        "unter Extras → Einstellungen.",
    },
    {
      key: "autofill",
      label: "Anmeldeformular ausfüllen",
      kind: "bool",
      default: true,
      help:
        "Trägt Benutzername und Passwort der Credentials in das Anmeldeformular der Seite ein – " +
        "abschicken müssen Sie selbst. Nur auf der hier eingetragenen Adresse; nach einer " +
        "Umleitung auf eine andere Adresse wird nichts eingetragen. Gilt nur für die Anzeige in " +
        "Olvande, nicht im Standardbrowser.",
    },
    {
      key: "basicAuth",
      label: "HTTP-Anmeldung (htpasswd)",
      kind: "select",
      default: "same",
      options: [
        { value: "same", label: "Mit den Credentials der Verbindung" },
        { value: "other", label: "Mit eigenen Credentials" },
        { value: "direct", label: "Mit Benutzername & Passwort" },
        { value: "off", label: "Aus" },
      ],
      help:
        "Für Seiten, bei denen der Webserver selbst nach Benutzername und Passwort fragt " +
        "(htpasswd / Basic Auth – das kleine Anmeldefenster des Browsers). Olvande beantwortet " +
        "die Abfrage automatisch und sofort, ohne Fenster. „Mit Benutzername & Passwort“: direkt " +
        "hier eingeben, gilt nur für diese Verbindung. Nur für die Adresse der Verbindung; sind " +
        "die Daten falsch, erscheint beim zweiten Versuch das normale Anmeldefenster.",
    },
    {
      key: "basicAuthCredentialId",
      label: "Credentials für die HTTP-Anmeldung",
      kind: "credential",
      default: "",
      showIf: (get) => get("basicAuth") === "other",
      help:
        "Zugangsdaten nur für die HTTP-Anmeldung (htpasswd), wenn sie sich von der Anmeldung auf " +
        "der Seite unterscheiden.",
    },
    {
      key: "ignoreCertErrors",
      label: "Zertifikatsfehler ignorieren",
      kind: "bool",
      default: false,
      hint: "Nur für Geräte mit selbstsigniertem Zertifikat.",
      help:
        "Öffnet die Seite auch, wenn ihr Zertifikat nicht vertrauenswürdig ist – typisch bei " +
        "Druckern, Switches und Firewalls mit selbst erstelltem Zertifikat. Nur einschalten, wenn " +
        "Sie sicher sind, dass die Adresse stimmt; die Ausnahme gilt nur für diese Verbindung.",
    },
  ],
};

// A present key wins whatever its value (null and "" included); else the field's default.
export function settingValue(
  settings: SettingsMap | null | undefined,
  protocol: Protocol,
  key: string,
): unknown {
  if (settings && Object.hasOwn(settings, key)) return settings[key];
  return connectionSettingsSchema[protocol].find((field) => field.key === key)?.default;
}

const germanNumber = new Intl.NumberFormat("de-DE");

export function settingDefaultText(field: SettingField): string {
  const value = field.default;
  switch (field.kind) {
    case "bool":
      return value ? "an" : "aus";
    case "select":
      return field.options?.find((option) => option.value === value)?.label ?? String(value);
    case "number":
      return value === 0 ? "0" : germanNumber.format(Number(value));
    case "text":
      if (value !== "") return String(value);
      return field.placeholder ? `leer (${field.placeholder})` : "leer";
    case "connection":
      return "keiner";
    case "credential":
      return "keine";
  }
}

const cell = (text: string) => text.replaceAll("|", "/");

export function settingsReferenceTable(): string {
  return protocolOrder
    .map((protocol) =>
      [
        `## ${protocolLabel[protocol]}`,
        "",
        "| Einstellung | Standard | Bedeutung |",
        ...connectionSettingsSchema[protocol].map(
          (field) =>
            `| ${cell(field.label)} | ${cell(settingDefaultText(field))} | ${cell(field.help ?? "")} |`,
        ),
      ].join("\n"),
    )
    .join("\n\n");
}

export function portsTable(): string {
  return [
    "| Protokoll | Standardport |",
    ...protocolOrder.map(
      (protocol) => `| ${protocolLabel[protocol]} | ${defaultPort[protocol] ?? "–"} |`,
    ),
  ].join("\n");
}
