/*
 * Copies the decimal digits, with a dot wherever the digits left are a multiple of three: 12345
 * gets its dot before the 3.
 */
#include "text/grouped_number.h"

std::string grouped_number(std::uint64_t value)
{
    auto const digits = std::to_string(value);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += '.';
        text += digits[i];
    }
    return text;
}
