#include "fixtures/row_label.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace {

using row_label::PrintTo;

struct TextRow {
    char const* label;
    int value;
};

struct OwnedRow {
    std::string label;
};

struct UnlabelledRow {
    int value;
};

} // namespace

// A row prints as its label, whatever holds the text, also inside a combined row; a struct without a
// label keeps gtest's own printing.
TEST(RowLabel, PrintsARowAsItsLabel)
{
    EXPECT_EQ(testing::PrintToString(TextRow { "plain_text", 7 }), "plain_text");
    EXPECT_EQ(testing::PrintToString(OwnedRow { "owned" }), "owned");
    EXPECT_EQ(testing::PrintToString(std::tuple { TextRow { "first", 1 }, 2 }), "(first, 2)");
    EXPECT_NE(testing::PrintToString(UnlabelledRow { 3 }).find("-byte object"), std::string::npos);
}
