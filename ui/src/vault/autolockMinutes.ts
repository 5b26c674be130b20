export const autolockStorageKey = "vantorel.autolockMinutes";

const defaultMinutes = 30;

// 0 means never. Anything that is not a number locks never rather than at once.
export function readAutolockMinutes(): number {
  let text: string | null;
  try {
    text = localStorage.getItem(autolockStorageKey);
  } catch {
    return defaultMinutes;
  }
  if (text === null) return defaultMinutes;
  const minutes = Number(text);
  return Number.isFinite(minutes) && minutes > 0 ? minutes : 0;
}

export function writeAutolockMinutes(minutes: number): void {
  try {
    localStorage.setItem(autolockStorageKey, String(minutes));
  } catch {
    // Without storage the choice holds until the dialog closes; nothing to report.
  }
}
