// A new master password needs 8 characters, counted as code points as the back end counts them
// (a character outside the BMP is one character, not two UTF-16 units).
export const minimumPasswordLength = 8;

export function isLongEnoughPassword(password: string): boolean {
  return [...password].length >= minimumPasswordLength;
}
