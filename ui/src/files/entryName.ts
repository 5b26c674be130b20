// A name typed in a pane names one entry of the folder shown: with a "/" in it, or as "." or "..",
// it would name another folder and move the entry there. Answers why a name is refused, or null.
export function entryNameRefusal(name: string): string | null {
  if (name.includes("/"))
    return `„${name}“ ist kein Name: Er darf keinen Schrägstrich („/“) enthalten.`;
  if (name === "." || name === "..") return `„${name}“ ist kein Name für einen Eintrag.`;
  return null;
}
