// A new master password needs 8 characters, counted as the page counts a string: in UTF-16 units,
// so a character outside the BMP counts twice. The back end applies its own rule in code points.
export const minimumPasswordLength = 8;

export function isLongEnoughPassword(password: string): boolean {
  return password.length >= minimumPasswordLength;
}
