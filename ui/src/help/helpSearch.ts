import { HelpSearchIndex } from "./helpSearchIndex";
import { helpTopics } from "./helpTopics";

// The one search index of the front end, built when it loads.
export const helpSearchIndex = new HelpSearchIndex(helpTopics);
