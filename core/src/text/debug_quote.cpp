#include "text/debug_quote.h"

#include <fmt/format.h>

std::string debug_quote(std::string_view text)
{
    std::string quoted = "\"";
    for (char const c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass the test for
        // control characters.
        auto const byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        case '\0':
            quoted += "\\0";
            break;
        default:
            if (byte < 0x20 || byte == 0x7f)
                quoted += fmt::format("\\u{{{:x}}}", byte);
            else
                quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}
