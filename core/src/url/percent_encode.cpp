/*
 * Escapes the bytes that a given URL part may not hold and turns escapes back into bytes. '%'
 * itself is in none of the sets, so escapes already in the input pass through encoding unchanged.
 */
#include "url/percent_encode.h"

#include "text/ascii_text.h"

#include <array>
#include <string_view>

namespace {

bool in_set(unsigned char c, EncodeSet set)
{
    if (c < 0x20 || c > 0x7e)
        return true;
    if (set == EncodeSet::C0Control)
        return false;
    // Answered apart from the chain below: '`' belongs to this set but not to Query, and '#' the
    // other way round.
    if (set == EncodeSet::Fragment)
        return std::string_view(" \"<>`").find(static_cast<char>(c)) != std::string_view::npos;
    if (std::string_view(" \"#<>").find(static_cast<char>(c)) != std::string_view::npos)
        return true;
    if (set == EncodeSet::Query)
        return false;
    if (set == EncodeSet::SpecialQuery)
        return c == '\'';
    if (std::string_view("?`{}").find(static_cast<char>(c)) != std::string_view::npos)
        return true;
    if (set == EncodeSet::Path)
        return false;
    return std::string_view("/:;=@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos;
}

} // namespace

void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set)
{
    constexpr std::string_view digits = "0123456789ABCDEF";
    for (char ch : bytes) {
        // Unsigned, so that the shift below gives an index from 0 to 15 for bytes above 0x7f too:
        // 0xC3 becomes "%C3".
        auto const c = static_cast<unsigned char>(ch);
        if (!in_set(c, set)) {
            out += ch;
            continue;
        }
        out += '%';
        out += digits[c >> 4];
        out += digits[c & 0xf];
    }
}

std::string percent_decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it is kept as it stands. The text is passed over
        // once, so "%2541" gives "%41" and not "A".
        if (text[i] == '%' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0
            && hex_digit_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2]));
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}
