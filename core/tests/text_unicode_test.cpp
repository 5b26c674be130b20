/*
 * Checks the UTF-8 helpers for trimming, counting code points, measuring the valid start of a text
 * and replacing what is ill-formed. Most checks run from tables of byte sequences and expected
 * results. The trim table also drives is_blank and the validity table also drives is_valid_utf8,
 * so each pair of functions has to agree on every row.
 */
#include "text/unicode_text.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using row_label::PrintTo;

struct TrimCase {
    char const* label;
    std::string_view text;
    std::string_view trimmed;
};

class Trim : public testing::TestWithParam<TrimCase> { };

TEST_P(Trim, RemovesWhiteSpaceAtBothEnds)
{
    EXPECT_EQ(trim_white_space(GetParam().text), GetParam().trimmed);
    // A text is blank exactly when trimming leaves nothing, which covers the empty text as well as
    // one of spaces only.
    EXPECT_EQ(is_blank(GetParam().text), GetParam().trimmed.empty());
}

// The trimmed characters are those with Unicode's White_Space property. U+200B, U+180E and U+FEFF
// lack it, so they stay and also shield spaces behind them: in the row that stops the trim, only
// the outermost spaces go.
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
    // Each of these letters takes two bytes, so a byte count would give 14; the eight euro signs
    // below take three bytes each, 24 in all.
    EXPECT_EQ(code_point_count("äöüßÄÖÜ"), 7u);
    EXPECT_EQ(code_point_count("€€€€€€€€"), 8u);
    // Astral code points are one each, where UTF-16 would count two units.
    EXPECT_EQ(code_point_count("😀😀😀😀"), 4u);
    // A character without width still counts.
    EXPECT_EQ(code_point_count("a\u200b"), 2u);
}

struct Utf8Case {
    char const* label;
    std::string_view text;
    // Bytes before the first ill-formed sequence, or the whole size if there is none.
    std::size_t valid_length;
};

class Utf8Validity : public testing::TestWithParam<Utf8Case> { };

TEST_P(Utf8Validity, StopsAtTheFirstByteThatIsNotStrictUtf8)
{
    EXPECT_EQ(valid_utf8_length(GetParam().text), GetParam().valid_length);
    EXPECT_EQ(is_valid_utf8(GetParam().text), GetParam().valid_length == GetParam().text.size());
}

// The valid length ends where the bad sequence starts, not at the byte that breaks it: E2 82 41
// gives 0, though 41 is the third byte. The row of valid characters adds up to 2 + 3 + 4 = 9
// bytes. F4 8F BF BF is U+10FFFF, the last code point, and F4 90 80 80 would be the next one, so
// it is refused.
INSTANTIATE_TEST_SUITE_P(All, Utf8Validity,
    testing::Values(Utf8Case { "empty", "", 0 }, Utf8Case { "ascii_with_nul", { "a\0b", 3 }, 3 },
        Utf8Case { "two_three_four_bytes", "ä€𝄞", 9 },
        Utf8Case { "largest_code_point", "\xf4\x8f\xbf\xbf", 4 }, Utf8Case { "stray_byte", "ab\xff", 2 },
        Utf8Case { "continuation_without_lead", "\x80", 0 }, Utf8Case { "cut_short", "a\xc3", 1 },
        Utf8Case { "cut_short_four_bytes", "\xf0\x9d\x84", 0 },
        Utf8Case { "overlong_two_bytes", "\xc0\xaf", 0 },
        Utf8Case { "overlong_three_bytes", "\xe0\x80\xaf", 0 }, Utf8Case { "surrogate", "x\xed\xa0\x80", 1 },
        Utf8Case { "above_u10ffff", "\xf4\x90\x80\x80", 0 },
        Utf8Case { "bad_third_byte", "\xe2\x82\x41", 0 }),
    [](auto const& info) { return std::string(info.param.label); });

struct ReplacementCase {
    char const* label;
    std::string_view text;
    std::string_view replaced;
};

class Utf8Replacement : public testing::TestWithParam<ReplacementCase> { };

// In E2 82 41 the first two bytes could start a character, so they become one replacement and 41
// is read afresh as A. In ED A0 80 the A0 may not follow ED, so ED stands alone and each byte
// after it does too, which gives three.
TEST_P(Utf8Replacement, PutsOneReplacementForEachIllFormedPart)
{
    // The string is built from the view with its full length, so the row with a NUL inside reaches
    // the function whole.
    EXPECT_EQ(utf8_with_replacement(std::string(GetParam().text)), GetParam().replaced);
}

// The longest start of a valid sequence is one part; a byte that cannot be in one is a part alone.
INSTANTIATE_TEST_SUITE_P(All, Utf8Replacement,
    testing::Values(ReplacementCase { "valid_unchanged", { "ä€𝄞\0x", 11 }, { "ä€𝄞\0x", 11 } },
        ReplacementCase { "cut_four_bytes_before_ascii", "(\xf0\x9f\x98<", "(\uFFFD<" },
        ReplacementCase { "cut_at_end", "ab\xe2\x82", "ab\uFFFD" },
        ReplacementCase { "latin1", "\xe9t\xe9", "\uFFFDt\uFFFD" },
        ReplacementCase { "surrogate_is_three_parts", "\xed\xa0\x80x", "\uFFFD\uFFFD\uFFFDx" },
        ReplacementCase { "overlong_is_two_parts", "\xc0\xaf", "\uFFFD\uFFFD" },
        ReplacementCase { "above_u10ffff", "\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD" },
        ReplacementCase { "bad_third_byte", "\xe2\x82\x41\xc3\xa4", "\uFFFDAä" },
        ReplacementCase { "stray_continuations", "\x80\x80", "\uFFFD\uFFFD" }),
    [](auto const& info) { return std::string(info.param.label); });

} // namespace
