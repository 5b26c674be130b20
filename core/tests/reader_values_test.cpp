/*
 * Checks the readers that turn one parsed JSON value into a typed value or an error message. The
 * wording for the value that was sent is tested alone first, and then appears again inside the
 * full messages of the reader cases. The later tests cover the error texts that depend on counts
 * and names, the lookup of a variant name, and the cursor that hands out array elements one by
 * one.
 */
#include "reader/element_cursor.h"
#include "reader/reader_error.h"
#include "reader/value_readers.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <string>
#include <string_view>

namespace {

using row_label::PrintTo;

struct DescribeCase {
    char const* label;
    std::string_view json;
    std::string_view description;
};

class SentValue : public testing::TestWithParam<DescribeCase> { };

TEST_P(SentValue, IsDescribedAsInReaderErrors)
{
    EXPECT_EQ(describe_json_value(nlohmann::json::parse(GetParam().json)), GetParam().description);
}

INSTANTIATE_TEST_SUITE_P(All, SentValue,
    testing::Values(DescribeCase { "null", "null", "null" },
        DescribeCase { "true", "true", "boolean `true`" },
        DescribeCase { "false", "false", "boolean `false`" }, DescribeCase { "unsigned", "5", "integer `5`" },
        DescribeCase { "negative", "-5", "integer `-5`" },
        DescribeCase { "u64_max", "18446744073709551615", "integer `18446744073709551615`" },
        DescribeCase { "whole_float", "1.0", "floating point `1.0`" },
        DescribeCase { "fraction", "80.5", "floating point `80.5`" },
        DescribeCase { "exponent", "1e2", "floating point `100.0`" },
        DescribeCase { "beyond_u64", "18446744073709551616", "floating point `18446744073709551616.0`" },
        DescribeCase { "small", "1e-7", "floating point `0.0000001`" },
        DescribeCase { "text", R"("x")", "string \"x\"" },
        DescribeCase { "escaped_text", R"("a\"b\\c\nd\te\u0001ä")", R"(string "a\"b\\c\nd\te\u{1}ä")" },
        DescribeCase { "array", "[1]", "sequence" }, DescribeCase { "object", R"({"a":1})", "map" }),
    [](auto const& info) { return std::string(info.param.label); });

struct ReadCase {
    char const* label;
    // A plain function pointer lets readers with different return types share one table; each
    // result_text instantiation has this same signature.
    std::string (*read)(nlohmann::json const&);
    std::string_view json;
    std::string_view result;
};

// Takes the reader itself as template argument and flattens its outcome to text: the error
// message, "none" for an empty optional, or the value as JSON.
template <auto Read>
std::string result_text(nlohmann::json const& value)
{
    auto const result = Read(value);
    if (!result)
        return result.error().message;
    // Decided at compile time by whether the value that was read has has_value(), which selects
    // the readers that return an optional. The branch not chosen is discarded, so the double
    // dereference is never compiled for plain values.
    if constexpr (requires { result->has_value(); }) {
        // A string that was read is dumped with its quotes, so the text "none" could not be
        // mistaken for this bare word.
        if (!result->has_value())
            return "none";
        // The first dereference opens the result, the second the optional inside it.
        return nlohmann::json(**result).dump();
    } else {
        return nlohmann::json(*result).dump();
    }
}

class ValueReader : public testing::TestWithParam<ReadCase> { };

TEST_P(ValueReader, AcceptsOnlyItsType)
{
    EXPECT_EQ(GetParam().read(nlohmann::json::parse(GetParam().json)), GetParam().result);
}

// An integer outside the target range is an "invalid value", while any floating point number is an
// "invalid type", even the whole number 80.0. -9223372036854775809 does not fit a signed 64-bit
// integer, so the parser makes it floating point and rounds it to -9223372036854775808.0; the
// error therefore speaks of a type and shows a different last digit. Map keys come back sorted
// because the JSON library keeps objects in key order.
INSTANTIATE_TEST_SUITE_P(All, ValueReader,
    testing::Values(ReadCase { "string", result_text<read_string>, R"("ä")", R"("ä")" },
        ReadCase { "string_null", result_text<read_string>, "null", "invalid type: null, expected a string" },
        ReadCase { "optional_string_null", result_text<read_optional_string>, "null", "none" },
        ReadCase { "optional_string_text", result_text<read_optional_string>, R"("a")", R"("a")" },
        ReadCase { "optional_string_number", result_text<read_optional_string>, "1",
            "invalid type: integer `1`, expected a string" },
        ReadCase { "bool", result_text<read_bool>, "false", "false" },
        ReadCase {
            "bool_text", result_text<read_bool>, R"("x")", "invalid type: string \"x\", expected a boolean" },
        ReadCase { "i64_min", result_text<read_i64>, "-9223372036854775808", "-9223372036854775808" },
        ReadCase { "i64_below_min", result_text<read_i64>, "-9223372036854775809",
            "invalid type: floating point `-9223372036854775808.0`, expected i64" },
        ReadCase { "u16_max", result_text<read_u16>, "65535", "65535" },
        ReadCase { "u16_zero", result_text<read_u16>, "0", "0" },
        ReadCase { "u32_max", result_text<read_u32>, "4294967295", "4294967295" },
        ReadCase { "u32_above", result_text<read_u32>, "4294967296",
            "invalid value: integer `4294967296`, expected u32" },
        ReadCase { "u32_negative", result_text<read_u32>, "-1", "invalid value: integer `-1`, expected u32" },
        ReadCase { "u32_fraction", result_text<read_u32>, "80.5",
            "invalid type: floating point `80.5`, expected u32" },
        ReadCase { "u32_whole_float", result_text<read_u32>, "80.0",
            "invalid type: floating point `80.0`, expected u32" },
        ReadCase { "u32_bool", result_text<read_u32>, "true", "invalid type: boolean `true`, expected u32" },
        ReadCase { "string_list", result_text<read_string_list>, R"(["a","b"])", R"(["a","b"])" },
        ReadCase { "string_list_empty", result_text<read_string_list>, "[]", "[]" },
        ReadCase { "string_list_text", result_text<read_string_list>, R"("a")",
            "invalid type: string \"a\", expected a sequence" },
        ReadCase { "string_list_number_element", result_text<read_string_list>, R"(["a",1])",
            "invalid type: integer `1`, expected a string" },
        ReadCase { "json_map", result_text<read_json_map>, R"({"b":{"d":1,"c":[]},"a":null})",
            R"({"a":null,"b":{"c":[],"d":1}})" },
        ReadCase {
            "json_map_array", result_text<read_json_map>, "[]", "invalid type: sequence, expected a map" }),
    [](auto const& info) { return std::string(info.param.label); });

TEST(ReaderError, UnknownVariantListsTheAllowedNames)
{
    constexpr std::array<std::string_view, 3> three { "a", "b", "c" };
    std::span<std::string_view const> const names(three);
    // The wording depends on how many names there are: none, one, two joined by "or", or a list
    // after "one of". Prefixes of the same span produce all four forms.
    EXPECT_EQ(ReaderError::unknown_variant("x", names.first(0)).message,
        "unknown variant `x`, there are no variants");
    EXPECT_EQ(ReaderError::unknown_variant("x", names.first(1)).message, "unknown variant `x`, expected `a`");
    EXPECT_EQ(ReaderError::unknown_variant("x", names.first(2)).message,
        "unknown variant `x`, expected `a` or `b`");
    EXPECT_EQ(ReaderError::unknown_variant("x", names).message,
        "unknown variant `x`, expected one of `a`, `b`, `c`");
    // The result is the position in the list, so "c" gives 2. An object with a single key and a
    // null value names the variant by its key, so "b" gives 1.
    EXPECT_EQ(read_variant_index("c", names), 2u);
    EXPECT_EQ(read_variant_index(nlohmann::json::parse(R"({"b":null})"), names), 1u);
}

TEST(ReaderError, FieldAndLengthForms)
{
    EXPECT_EQ(ReaderError::missing_field("name").message, "missing field `name`");
    EXPECT_EQ(ReaderError::duplicate_field("x").message, "duplicate field `x`");
    // The text after "expected" is passed in whole by the caller.
    EXPECT_EQ(ReaderError::invalid_length(3, "struct Bounds with 4 elements").message,
        "invalid length 3, expected struct Bounds with 4 elements");
}

// The calls build on one another: each one takes an element from the cursor, so reordering them
// changes every later result.
TEST(ElementCursor, TellsAUsedUpArrayFromAWrongElement)
{
    auto const array = nlohmann::json::parse(R"(["a",5,-7,"b"])");
    ElementCursor elements(array);
    EXPECT_EQ(next_string_element(elements), "a");
    // The failed read still uses up the 5, which is why the integer read after it sees -7.
    EXPECT_EQ(next_string_element(elements).error().message, "invalid type: integer `5`, expected a string");
    EXPECT_EQ(next_integer_element(elements), -7);
    EXPECT_EQ(next_integer_element(elements).error().message, "invalid type: string \"b\", expected i64");
    EXPECT_EQ(elements.remaining(), 0u);
    // At the end of the array the read succeeds with an empty optional, so callers can tell a
    // missing element from one of the wrong type.
    auto const used_up = next_integer_element(elements);
    // The outer result must hold a value before the inner optional may be looked at.
    ASSERT_TRUE(used_up.has_value());
    EXPECT_FALSE(used_up->has_value());
    // Equality with nullopt needs both a successful read and an empty optional.
    EXPECT_EQ(next_string_element(elements), std::nullopt);
}

} // namespace
