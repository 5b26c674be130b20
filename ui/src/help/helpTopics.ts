import type { HelpTopic } from "./helpTopic";
import { faqTopics } from "./topics/faq";
import { funktionenTopics } from "./topics/funktionen";
import { grundlagenTopics } from "./topics/grundlagen";
import { protokolleTopics } from "./topics/protokolle";
import { referenzTopics } from "./topics/referenz";
import { startTopics } from "./topics/start";
import { wieTopics } from "./topics/wie";

// Every topic, by section in display order; contents and paging follow this list.
export const helpTopics: readonly HelpTopic[] = [
  ...startTopics,
  ...grundlagenTopics,
  ...funktionenTopics,
  ...protokolleTopics,
  ...wieTopics,
  ...faqTopics,
  ...referenzTopics,
];

export const helpTopicById: ReadonlyMap<string, HelpTopic> = new Map(
  helpTopics.map((topic) => [topic.id, topic]),
);
