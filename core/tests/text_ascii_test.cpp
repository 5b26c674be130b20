#include "text/ascii_text.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

using row_label::PrintTo;

struct HexCase {
    char const* label;
    char c;
    int value;
};
class HexDigitValue : public testing::TestWithParam<HexCase> { };

// The neighbours of each range are not digits: an off-by-one at either end reads them as one.
TEST_P(HexDigitValue, ReadsBothCasesAndRefusesTheRest)
{
    EXPECT_EQ(hex_digit_value(GetParam().c), GetParam().value) << GetParam().c;
}

INSTANTIATE_TEST_SUITE_P(All, HexDigitValue,
    testing::Values(HexCase { "digit_0", '0', 0 }, HexCase { "digit_9", '9', 9 },
        HexCase { "lower_a", 'a', 10 }, HexCase { "lower_f", 'f', 15 }, HexCase { "upper_A", 'A', 10 },
        HexCase { "upper_F", 'F', 15 }, HexCase { "before_0", '/', -1 }, HexCase { "after_9", ':', -1 },
        HexCase { "before_a", '`', -1 }, HexCase { "after_f", 'g', -1 }, HexCase { "before_A", '@', -1 },
        HexCase { "after_F", 'G', -1 }, HexCase { "space", ' ', -1 },
        HexCase { "utf8_lead_byte", '\xc3', -1 }),
    [](auto const& info) { return std::string(info.param.label); });

// Only A-Z change: the characters beside them in the table and the bytes of UTF-8 letters stay.
TEST(AsciiLower, LowersAsciiLettersOnly)
{
    EXPECT_EQ(ascii_lower("Auth FAILED @[`{ Zz"), "auth failed @[`{ zz");
    EXPECT_EQ(ascii_lower("PRÜFEN \xc3\x84"), "prÜfen \xc3\x84");
    EXPECT_EQ(ascii_lower(""), "");
}
