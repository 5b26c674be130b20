import type { Terminal } from "@xterm/xterm";

// What an end-to-end test or benchmark reads of one terminal view.
export interface TerminalProbe {
  term: Terminal;
  // Output bytes and messages the channel delivered, when the first and the last arrived
  // (performance.now()).
  received: number;
  messages: number;
  firstAt: number;
  lastAt: number;
  // The most output bytes handed to the emulator and not yet parsed.
  mostQueued: number;
  // The WebGL add-on the view loaded, null when the default renderer draws.
  webgl: object | null;
  // The WebGL add-on's class, for a benchmark that draws an emulator with the other renderer.
  Webgl: new () => object;
}

declare global {
  interface Window {
    __VANTOREL_TERMINAL__?: (connectionId: string) => TerminalProbe | null;
  }
}

const probes = new Map<string, TerminalProbe>();

// Under WebDriver automation only: end-to-end tests and benchmarks read what an emulator holds (the
// WebGL renderer draws it onto a canvas) and how its output arrived. Null otherwise. `release` is for
// the view's unmount.
export function exposeTerminal(
  connectionId: string,
  term: Terminal,
  webgl: object | null,
  Webgl: new () => object,
): TerminalProbe | null {
  if (!navigator.webdriver) return null;
  const probe = {
    term,
    received: 0,
    messages: 0,
    firstAt: 0,
    lastAt: 0,
    mostQueued: 0,
    webgl,
    Webgl,
  };
  probes.set(connectionId, probe);
  window.__VANTOREL_TERMINAL__ ??= (id) => probes.get(id) ?? null;
  return probe;
}

export function releaseTerminal(connectionId: string, probe: TerminalProbe | null): void {
  if (probe && probes.get(connectionId) === probe) probes.delete(connectionId);
}

export function recordOutput(probe: TerminalProbe, bytes: number, queued: number): void {
  const now = performance.now();
  if (probe.received === 0) probe.firstAt = now;
  probe.lastAt = now;
  probe.received += bytes;
  probe.messages += 1;
  probe.mostQueued = Math.max(probe.mostQueued, queued);
}
