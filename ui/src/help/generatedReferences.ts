import { portsTable, settingsReferenceTable } from "../lib/settingsSchema";

// The reference pages whose tables come from the connection settings schema, built once when the
// front end loads, so that they always show the fields and defaults the editor uses.
export const settingsReferenceBody = [
  "Die Einstellungen stehen im Editor einer Verbindung im Tab ihrer Verbindungsart (etwa „SSH“ oder „Remotedesktop“); das Fragezeichen neben jeder Einstellung erklärt dasselbe wie diese Übersicht.",
  settingsReferenceTable(),
].join("\n\n");

export const portsBody = [
  portsTable(),
  "Bei Web-Verbindungen gehört der Port zur Adresse im Feld „URL“, etwa `https://192.168.1.1:8443`; ohne Angabe gilt 443 für `https://` und 80 für `http://`.",
  "Serielle Verbindungen haben keinen Port: Sie laufen über eine Schnittstelle Ihres Rechners.",
  "Weicht ein Dienst vom Standard ab, tragen Sie seinen Port im Tab „Allgemein“ der Verbindung ein; leer gilt der Standardport.",
  "> Olvande baut nur ausgehende Verbindungen zu den Zielen auf, die Sie öffnen, und nimmt selbst keine Verbindungen an. In der Firewall Ihres Rechners müssen Sie deshalb keine Ports öffnen.",
].join("\n\n");
