/*
 * Folds letters and reads hex digits by their offset within a character range: 'Q' lies 16 after
 * 'A' and becomes 'q', while 'C' gives 2 + 10 = 12.
 */
#include "text/ascii_text.h"

#include <algorithm>

char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ascii_lower(std::string_view text)
{
    std::string lower(text.size(), '\0');
    std::ranges::transform(text, lower.begin(), [](char c) { return ascii_lower(c); });
    return lower;
}

int hex_digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
