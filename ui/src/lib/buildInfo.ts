// Fixed when the front end is built.
export const buildInfo = {
  version: __APP_VERSION__,
  id: __BUILD_ID__,
  time: __BUILD_TIME__,
} as const;

// Day.month.year without leading zeros, in the local time zone at the time of the call.
export function germanShortDate(iso: string): string {
  const format = { day: "numeric", month: "numeric", year: "numeric" } as const;
  return new Intl.DateTimeFormat("de-DE", format).format(new Date(iso));
}

export function versionLine(): string {
  return `Version ${buildInfo.version} · Build ${buildInfo.id} · ${germanShortDate(buildInfo.time)}`;
}

export function copyrightLine(holder: string): string {
  return `© ${new Date(buildInfo.time).getFullYear()} ${holder}`;
}
