#include "text/unicode_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

struct TrimCase {
    char const* label;
    std::string_view text;
    std::string_view trimmed;
};

class Trim : public testing::TestWithParam<TrimCase> { };

TEST_P(Trim, RemovesWhiteSpaceAtBothEnds)
{
    EXPECT_EQ(trim_white_space(GetParam().text), GetParam().trimmed);
    EXPECT_EQ(is_blank(GetParam().text), GetParam().trimmed.empty());
}

INSTANTIATE_TEST_SUITE_P(All, Trim,
    testing::Values(TrimCase { "empty", "", "" }, TrimCase { "plain", "Kunde", "Kunde" },
        TrimCase { "ascii_controls", "\t\n\v\f\r Kunde \r\n", "Kunde" },
        TrimCase { "inner_space_kept", " a \u3000 b ", "a \u3000 b" },
        TrimCase { "next_line_and_no_break", "\u0085\u00a0x\u00a0\u0085", "x" },
        TrimCase { "ogham_and_wide_spaces", "\u1680\u2000\u2005\u200ax\u2028\u2029\u202f\u205f\u3000", "x" },
        TrimCase { "only_white_space", " \u00a0\u2003\u3000\t", "" },
        TrimCase { "zero_width_space_is_not_white_space", "\u200b", "\u200b" },
        TrimCase { "zero_width_space_stops_trim", " \u200b x \u200b ", "\u200b x \u200b" },
        TrimCase { "mongolian_vowel_separator_is_not_white_space", "\u180e", "\u180e" },
        TrimCase { "byte_order_mark_is_not_white_space", "\ufeffa", "\ufeffa" },
        // U+2080 and U+0160 share leading bytes with spaces but are not spaces.
        TrimCase { "neighbours_of_spaces", "\u2080\u0160", "\u2080\u0160" },
        TrimCase { "invalid_bytes_stay", " \xff\xfe ", "\xff\xfe" }),
    [](auto const& info) { return std::string(info.param.label); });

TEST(CodePointCount, CountsCodePointsNotBytes)
{
    EXPECT_EQ(code_point_count(""), 0u);
    EXPECT_EQ(code_point_count("abcdefg"), 7u);
    EXPECT_EQ(code_point_count("äöüßÄÖÜ"), 7u);
    EXPECT_EQ(code_point_count("€€€€€€€€"), 8u);
    // Astral code points are one each, where UTF-16 would count two units.
    EXPECT_EQ(code_point_count("😀😀😀😀"), 4u);
    EXPECT_EQ(code_point_count("a\u200b"), 2u);
}

} // namespace
