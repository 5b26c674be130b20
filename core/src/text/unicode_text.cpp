#include "text/unicode_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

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
// A printable ASCII byte other than the blank neither begins nor ends any of the forms: most texts
// are decided by their first and last byte.
bool is_printable_ascii(char c)
{
    auto const byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x80;
}

std::size_t leading_space_size(std::string_view text)
{
    if (text.empty() || is_printable_ascii(text.front()))
        return 0;
    auto const form
        = std::ranges::find_if(white_space_forms, [&](auto space) { return text.starts_with(space); });
    return form == white_space_forms.end() ? 0 : form->size();
}

std::size_t trailing_space_size(std::string_view text)
{
    if (text.empty() || is_printable_ascii(text.back()))
        return 0;
    auto const form
        = std::ranges::find_if(white_space_forms, [&](auto space) { return text.ends_with(space); });
    return form == white_space_forms.end() ? 0 : form->size();
}

struct SequenceStart {
    // Bytes of the text that fit a valid sequence, at least 1 (the lead, valid or not).
    std::size_t fitting = 1;
    // The bytes the sequence its lead begins needs; 0 for a byte that leads none.
    std::size_t needed = 0;
};

// How far the start of the text follows a valid sequence: the lead fixes the length and the range of
// the second byte (no overlong forms, no surrogates, nothing above U+10FFFF), later bytes continue.
SequenceStart sequence_start(std::string_view text)
{
    auto const lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80)
        return { 1, 1 };
    std::size_t needed = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return { 1, 0 };
    }
    std::size_t fitting = 1;
    for (; fitting < needed && fitting < text.size(); ++fitting) {
        auto const byte = static_cast<unsigned char>(text[fitting]);
        if (byte < low || byte > high)
            break;
        low = 0x80;
        high = 0xBF;
    }
    return { fitting, needed };
}

// The length of the valid sequence at the start of the text, 0 when there is none.
std::size_t sequence_length(std::string_view text)
{
    auto const start = sequence_start(text);
    return start.fitting == start.needed ? start.needed : 0;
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
        // Documents are mostly ASCII: eight such bytes are passed at once.
        if (std::uint64_t word = 0; text.size() - valid >= sizeof word) {
            std::memcpy(&word, text.data() + valid, sizeof word);
            if ((word & 0x8080808080808080u) == 0) {
                valid += sizeof word;
                continue;
            }
        }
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

std::string utf8_with_replacement(std::string text)
{
    std::string_view rest(text);
    auto valid = valid_utf8_length(rest);
    if (valid == rest.size())
        return text;
    std::string out;
    out.reserve(text.size() + 16);
    for (;;) {
        out += rest.substr(0, valid);
        rest.remove_prefix(valid);
        if (rest.empty())
            return out;
        out += "\uFFFD";
        rest.remove_prefix(sequence_start(rest).fitting);
        valid = valid_utf8_length(rest);
    }
}
