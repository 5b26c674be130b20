const shortDateTime = new Intl.DateTimeFormat("de-DE", {
  day: "2-digit",
  month: "2-digit",
  year: "2-digit",
  hour: "2-digit",
  minute: "2-digit",
});

// "16.12.26, 17:42"; nothing for a missing time or the epoch itself.
export function formatTime(ms: number | null): string {
  if (!ms) return "";
  return shortDateTime.format(new Date(ms));
}
