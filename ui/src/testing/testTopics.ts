import type { HelpSectionKey, HelpTopic } from "../help/helpTopic";

// A help topic for tests of the help's engine and window; only what a test names differs.
export function testTopic(
  id: string,
  section: HelpSectionKey,
  title: string,
  more: Partial<Omit<HelpTopic, "id" | "section" | "title">> = {},
): HelpTopic {
  return { id, section, title, summary: "", keywords: [], body: "", related: [], ...more };
}
