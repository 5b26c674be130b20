import { protocols, type Protocol } from "../types/records";

export const protocolOrder: readonly Protocol[] = protocols;

export const protocolLabel: Record<Protocol, string> = {
  ssh: "SSH",
  sftp: "SFTP",
  rdp: "Remotedesktop",
  vnc: "VNC",
  telnet: "Telnet",
  serial: "Seriell",
  web: "Web",
};

export const defaultPort: Record<Protocol, number | null> = {
  ssh: 22,
  sftp: 22,
  rdp: 3389,
  vnc: 5900,
  telnet: 23,
  serial: null,
  web: null,
};

export interface HostField {
  label: string;
  placeholder: string;
}

const serverHost: HostField = { label: "Host", placeholder: "srv01.kunde.local oder IP" };
const deviceHost: HostField = { label: "Host", placeholder: "IP-Adresse" };

export const hostField: Record<Protocol, HostField> = {
  ssh: serverHost,
  sftp: serverHost,
  rdp: serverHost,
  vnc: deviceHost,
  telnet: deviceHost,
  serial: { label: "Schnittstelle", placeholder: "/dev/ttyUSB0" },
  web: { label: "URL", placeholder: "https://192.168.1.1" },
};

export const protocolHasLogin: Record<Protocol, boolean> = {
  ssh: true,
  sftp: true,
  rdp: true,
  vnc: true,
  telnet: false,
  serial: false,
  web: true,
};

export const protocolHelpTopic: Record<Protocol, string> = {
  ssh: "ssh",
  sftp: "sftp",
  rdp: "rdp",
  vnc: "vnc",
  telnet: "telnet",
  serial: "seriell",
  web: "web",
};

export const hostHelpText: Record<Protocol, string> = {
  ssh:
    "Rechnername oder IP-Adresse des Servers, z. B. srv01.kunde.local. Mit Jump-Host die Adresse, " +
    "unter der der Jump-Host den Server erreicht.",
  sftp: "Rechnername oder IP-Adresse des Servers – derselbe wie für SSH.",
  rdp: "Rechnername oder IP-Adresse des Windows-Rechners, z. B. ts01.kunde.local.",
  vnc: "Rechnername oder IP-Adresse des Geräts mit VNC-Server.",
  telnet: "Rechnername oder IP-Adresse des Geräts.",
  serial:
    "Serielle Schnittstelle, z. B. /dev/ttyUSB0. Gefundene Schnittstellen stehen darunter zum Anklicken.",
  web:
    "Vollständige Adresse mit „http://“ oder „https://“, bei Bedarf mit Port, " +
    "z. B. https://192.168.1.1:8443.",
};
