#include "text/ascii_text.h"

#include <gtest/gtest.h>

struct HexCase {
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
    testing::Values(HexCase { '0', 0 }, HexCase { '9', 9 }, HexCase { 'a', 10 }, HexCase { 'f', 15 },
        HexCase { 'A', 10 }, HexCase { 'F', 15 }, HexCase { '/', -1 }, HexCase { ':', -1 },
        HexCase { '`', -1 }, HexCase { 'g', -1 }, HexCase { '@', -1 }, HexCase { 'G', -1 },
        HexCase { ' ', -1 }, HexCase { '\xc3', -1 }));

// Only A-Z change: the characters beside them in the table and the bytes of UTF-8 letters stay.
TEST(AsciiLower, LowersAsciiLettersOnly)
{
    EXPECT_EQ(ascii_lower("Auth FAILED @[`{ Zz"), "auth failed @[`{ zz");
    EXPECT_EQ(ascii_lower("PRÜFEN \xc3\x84"), "prÜfen \xc3\x84");
    EXPECT_EQ(ascii_lower(""), "");
}
