import { clsx, type ClassValue } from "clsx";

export type { ClassValue };

// Strings and numbers as they are, arrays element by element, objects by their true keys.
export function cx(...parts: ClassValue[]): string {
  return clsx(parts);
}
