/*
 * Checks debug_quote against exact outputs: the text is put in double quotes, quotes, backslashes
 * and control characters become escapes, and other bytes pass through.
 */
#include "text/debug_quote.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using row_label::PrintTo;

struct QuoteCase {
    char const* label;
    // A view carries its length, so the NUL row can state 3 bytes.
    std::string_view text;
    std::string_view quoted;
};

class DebugQuote : public testing::TestWithParam<QuoteCase> { };

TEST_P(DebugQuote, EscapesWhatTheDebugNotationEscapes)
{
    EXPECT_EQ(debug_quote(GetParam().text), GetParam().quoted);
}

// Raw strings hold the backslashes literally: the expected text for the NUL row is six characters,
// with a backslash and the digit 0 in the middle.
INSTANTIATE_TEST_SUITE_P(All, DebugQuote,
    testing::Values(QuoteCase { "empty", "", R"("")" },
        QuoteCase { "quote_and_backslash", R"(a"b\c)", R"("a\"b\\c")" },
        QuoteCase { "line_breaks_and_tab", "a\nb\rc\td", R"("a\nb\rc\td")" },
        QuoteCase { "nul", { "a\0b", 3 }, R"("a\0b")" },
        QuoteCase { "other_controls_and_del", "\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")" },
        // UTF-8 and bytes that are not UTF-8 stay as they are.
        QuoteCase { "non_ascii", "ä€\xff", "\"ä€\xff\"" }),
    [](auto const& info) { return std::string(info.param.label); });

} // namespace
