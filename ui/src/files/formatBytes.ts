const units = ["KB", "MB", "GB", "TB"] as const;

const oneDecimal = new Intl.NumberFormat("de-DE", { maximumFractionDigits: 1 });
const whole = new Intl.NumberFormat("de-DE", { maximumFractionDigits: 0 });

// 1536 → "1,5 KB", 1047552 → "1.023 KB": one fraction digit below 10, none above.
export function formatBytes(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const format = value < 10 ? oneDecimal : whole;
  return `${format.format(value)} ${units[unit]}`;
}
