#include "text/unicode_text.h"

#include <algorithm>
#include <array>

namespace {

// The UTF-8 forms of every code point with the White_Space property.
constexpr std::array<std::string_view, 25> white_space_forms {
    "\t",
    "\n",
    "\v",
    "\f",
    "\r",
    " ",
    "\u0085",
    "\u00a0",
    "\u1680",
    "\u2000",
    "\u2001",
    "\u2002",
    "\u2003",
    "\u2004",
    "\u2005",
    "\u2006",
    "\u2007",
    "\u2008",
    "\u2009",
    "\u200a",
    "\u2028",
    "\u2029",
    "\u202f",
    "\u205f",
    "\u3000",
};

// Matching whole forms stays exact on UTF-8: none of them is the tail of a longer valid sequence, since
// each starts with an ASCII or lead byte.
std::size_t leading_space_size(std::string_view text)
{
    auto const form
        = std::ranges::find_if(white_space_forms, [&](auto space) { return text.starts_with(space); });
    return form == white_space_forms.end() ? 0 : form->size();
}

std::size_t trailing_space_size(std::string_view text)
{
    auto const form
        = std::ranges::find_if(white_space_forms, [&](auto space) { return text.ends_with(space); });
    return form == white_space_forms.end() ? 0 : form->size();
}

bool is_continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the valid sequence at the start of the text, 0 when there is none.
std::size_t sequence_length(std::string_view text)
{
    auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char const lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (!is_continuation(byte(k)))
            return 0;
    }
    return length;
}

} // namespace

std::string_view trim_white_space(std::string_view text)
{
    while (auto const size = leading_space_size(text))
        text.remove_prefix(size);
    while (auto const size = trailing_space_size(text))
        text.remove_suffix(size);
    return text;
}

bool is_blank(std::string_view text)
{
    return trim_white_space(text).empty();
}

std::size_t code_point_count(std::string_view text)
{
    return static_cast<std::size_t>(
        std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

std::size_t valid_utf8_length(std::string_view text)
{
    std::size_t valid = 0;
    while (valid < text.size()) {
        auto const length = sequence_length(text.substr(valid));
        if (length == 0)
            break;
        valid += length;
    }
    return valid;
}

std::string lossy_utf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        auto const valid = valid_utf8_length(text);
        out += text.substr(0, valid);
        text.remove_prefix(valid);
        if (text.empty())
            break;
        out += "\uFFFD";
        text.remove_prefix(1);
    }
    return out;
}
