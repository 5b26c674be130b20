import { describe, expect, it } from "vitest";
import type { SessionRecord, SessionState } from "../stores/sessionStore";
import { connectionStatusLine, sessionSummary } from "./statusSummary";

const records = (...states: SessionState[]): SessionRecord[] =>
  states.map((state, i) => ({
    id: `${i}`,
    connectionId: `${i}`,
    protocol: "ssh",
    state,
    startedAt: 0,
  }));

describe("status bar texts", () => {
  it.each<[SessionState[], boolean, string]>([
    [[], false, "Keine aktiven Sitzungen"],
    [["connected", "connecting"], true, "1 von 2 Sitzungen verbunden"],
    [["error"], false, "0 von 1 Sitzung verbunden"],
    [["connected"], true, "1 von 1 Sitzung verbunden"],
  ])("%o", (states, connected, text) => {
    expect(sessionSummary(records(...states))).toEqual({ connected, text });
  });

  it.each([
    [
      { name: "DC01", host: "10.0.0.1", port: 3389 },
      "Remotedesktop",
      "Verbunden",
      "DC01 · Remotedesktop · 10.0.0.1:3389 · Verbunden",
    ],
    [{ name: "COM", host: "", port: null }, "Seriell", undefined, "COM · Seriell"],
    [{ name: "Lab", host: "10.0.0.9", port: 0 }, "SSH", undefined, "Lab · SSH · 10.0.0.9:0"],
    [{ name: "Web", host: "https://fw", port: null }, "Web", undefined, "Web · Web · https://fw"],
  ])("describes %o", (connection, protocol, state, line) => {
    expect(connectionStatusLine(connection, protocol, state)).toBe(line);
  });
});
