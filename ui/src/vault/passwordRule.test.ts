import { expect, it } from "vitest";
import { isLongEnoughPassword } from "./passwordRule";

it.each([
  ["ääääääää", true],
  ["abcdefg", false],
  ["abcdefgh", true],
  // Four characters outside the BMP are eight UTF-16 units but only four characters.
  ["😀😀😀😀", false],
  ["😀😀😀😀😀😀😀😀", true],
])("counts %s by code points", (password, expected) => {
  expect(isLongEnoughPassword(password)).toBe(expected);
});
