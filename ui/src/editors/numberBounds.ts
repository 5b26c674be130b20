import type { SettingField } from "../lib/settingsSchema";
import type { Connection } from "../types/records";

export const portRangeText = "Port muss zwischen 0 und 65535 liegen.";
export const valueRangeText = (min: number, max: number) =>
  `Wert muss zwischen ${min} und ${max} liegen.`;

// What a number input holds: null when empty, NaN for text that is no number (the input then
// reports an empty value), else the number.
export function numberFromInput(input: HTMLInputElement): number | null {
  if (input.value !== "") return Number(input.value);
  return input.validity.badInput ? Number.NaN : null;
}

// The back end's record reader takes only a whole number from 0 to 65535.
export function portError(port: number | null): string | null {
  if (port === null) return null;
  return Number.isInteger(port) && port >= 0 && port <= 65535 ? null : portRangeText;
}

export function settingError(field: SettingField, value: unknown): string | null {
  if (field.kind !== "number" || typeof value !== "number") return null;
  if (field.min === undefined || field.max === undefined) return null;
  return value >= field.min && value <= field.max ? null : valueRangeText(field.min, field.max);
}

// The texts of the fields outside their bounds, by "port" or the setting's key; a connection
// with any of them is not saved.
export function connectionFieldErrors(
  connection: Connection,
  fields: readonly SettingField[],
): Map<string, string> {
  const errors = new Map<string, string>();
  const port = portError(connection.port);
  if (port) errors.set("port", port);
  for (const field of fields) {
    const error = settingError(field, connection.settings[field.key]);
    if (error) errors.set(field.key, error);
  }
  return errors;
}
