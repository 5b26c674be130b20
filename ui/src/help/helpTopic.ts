// One page of the built-in documentation. Bodies use the help markup dialect.
export type HelpSectionKey =
  "start" | "grundlagen" | "funktionen" | "protokolle" | "wie" | "faq" | "referenz";

export interface HelpTopic {
  id: string;
  section: HelpSectionKey;
  title: string;
  summary: string;
  keywords: string[];
  body: string;
  related: string[];
}
