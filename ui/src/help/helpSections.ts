import type { HelpSectionKey } from "./helpTopic";

// The sections of the help in display order; topics, contents and paging follow it.
export const HelpSection: readonly { key: HelpSectionKey; label: string }[] = [
  { key: "start", label: "Erste Schritte" },
  { key: "grundlagen", label: "Grundlagen" },
  { key: "funktionen", label: "Funktionen" },
  { key: "protokolle", label: "Verbindungsarten" },
  { key: "wie", label: "Wie kann ich …?" },
  { key: "faq", label: "Häufige Fragen" },
  { key: "referenz", label: "Nachschlagen" },
];

export const helpSectionLabel = Object.fromEntries(
  HelpSection.map(({ key, label }) => [key, label]),
) as Record<HelpSectionKey, string>;
