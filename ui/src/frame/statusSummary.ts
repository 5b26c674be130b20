import type { SessionRecord } from "../stores/sessionStore";

export function sessionSummary(records: readonly SessionRecord[]): {
  connected: boolean;
  text: string;
} {
  const connected = records.filter((r) => r.state === "connected").length;
  if (records.length === 0) return { connected: false, text: "Keine aktiven Sitzungen" };
  const noun = records.length === 1 ? "Sitzung" : "Sitzungen";
  return { connected: connected > 0, text: `${connected} von ${records.length} ${noun} verbunden` };
}

export function connectionStatusLine(
  connection: { name: string; host: string; port: number | null },
  protocolName: string,
  stateLabel: string | undefined,
): string {
  const parts = [connection.name, protocolName];
  if (connection.host !== "")
    parts.push(
      connection.port !== null ? `${connection.host}:${connection.port}` : connection.host,
    );
  if (stateLabel) parts.push(stateLabel);
  return parts.join(" · ");
}
