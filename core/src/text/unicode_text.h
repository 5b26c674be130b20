#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Helpers over UTF-8 text by Unicode code points rather than bytes.

// The text without leading and trailing White_Space code points (tabs and line breaks, blanks, no-break
// and other wide spaces; U+200B is not one).
std::string_view trim_white_space(std::string_view text);
// Empty, or white space only.
bool is_blank(std::string_view text);
// Code points in valid UTF-8 text: every byte but a continuation byte starts one.
std::size_t code_point_count(std::string_view text);

// The length of the longest start of the text that is strict UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF, no sequence cut short.
std::size_t valid_utf8_length(std::string_view text);
inline bool is_valid_utf8(std::string_view text)
{
    return valid_utf8_length(text) == text.size();
}

// The text with every byte that does not begin a valid sequence replaced by U+FFFD, one replacement per
// such byte; valid text comes back unchanged. File names from disk or a server are bytes, not UTF-8.
std::string lossy_utf8(std::string_view text);
// The text with one U+FFFD for each ill-formed part: the longest start of a valid sequence, or one byte
// that starts none (as the WHATWG decoder counts them). Valid text comes back as it is, not copied.
std::string utf8_with_replacement(std::string text);
