/*
 * Checks that grouped_number writes a number in decimal with a dot between groups of three digits,
 * counted from the right.
 */
#include "text/grouped_number.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

using row_label::PrintTo;

struct GroupedCase {
    const char* label;
    std::uint64_t value;
    const char* text;
};
class GroupedNumber : public testing::TestWithParam<GroupedCase> { };

TEST_P(GroupedNumber, PartsThousandsWithADot)
{
    EXPECT_EQ(grouped_number(GetParam().value), GetParam().text);
}

// 999 and 1000 lie on either side of the first dot. The largest value has 20 digits, so it starts
// with a group of two and needs six dots.
INSTANTIATE_TEST_SUITE_P(All, GroupedNumber,
    testing::Values(GroupedCase { "zero", 0, "0" }, GroupedCase { "three_digits", 999, "999" },
        GroupedCase { "four_digits", 1000, "1.000" }, GroupedCase { "six_digits", 500000, "500.000" },
        GroupedCase { "seven_digits", 2000000, "2.000.000" },
        GroupedCase { "largest", UINT64_MAX, "18.446.744.073.709.551.615" }),
    [](auto const& info) { return std::string(info.param.label); });
