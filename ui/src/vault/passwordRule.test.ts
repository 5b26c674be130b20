import { expect, it } from "vitest";
import { isLongEnoughPassword } from "./passwordRule";

it.each([
  ["ääääääää", true],
  ["abcdefg", false],
  ["abcdefgh", true],
  // A character outside the BMP is two UTF-16 units: four of them make eight, three and one more seven.
  ["😀😀😀😀", true],
  ["😀😀😀a", false],
  // Combining marks are units of their own.
  ["a\u0308a\u0308a\u0308a\u0308", true],
])("counts %s in UTF-16 units", (password, expected) => {
  expect(isLongEnoughPassword(password)).toBe(expected);
});
