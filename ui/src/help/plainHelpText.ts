import { inlinePattern } from "./helpMarkdown";

// A body as searchable plain text: markup gone, its words kept. The inline constructs are cut
// out in the same pass as the renderer does, so the text is what the page shows.
export function plainHelpText(body: string): string {
  return body
    .replace(
      inlinePattern,
      (_, keys?: string, linkText?: string, _topic?: string, bold?: string, code?: string) =>
        keys ?? linkText ?? bold ?? code ?? "",
    )
    .replace(/^[ \t]*(?:## |!> |> |- |\d+\. )/gm, "")
    .replaceAll("|", " ")
    .replace(/\s+/g, " ")
    .trim();
}
