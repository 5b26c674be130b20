#pragma once

#include <cstddef>
#include <string_view>

// Helpers over UTF-8 text by Unicode code points rather than bytes.

// The text without leading and trailing White_Space code points (tabs and line breaks, blanks, no-break
// and other wide spaces; U+200B is not one).
std::string_view trim_white_space(std::string_view text);
// Empty, or white space only.
bool is_blank(std::string_view text);
// Code points in valid UTF-8 text: every byte but a continuation byte starts one.
std::size_t code_point_count(std::string_view text);
