#pragma once

#include <string>
#include <string_view>

// ASCII letters only, whatever the locale: protocol words, schemes, host names and library texts are
// compared in ASCII, and a byte of a UTF-8 sequence stays as it is.
char ascii_lower(char c);
std::string ascii_lower(std::string_view text);

// The value of a hexadecimal digit in either case, or -1 for any other character.
int hex_digit_value(char c);
