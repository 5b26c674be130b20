/*
 * Checks how directory entries are written as JSON text and how bytes that are not valid UTF-8 are
 * replaced on the way. Where key order and digits matter the output is compared as text; where
 * only the content matters it is parsed again first. The last test covers the helper that appends
 * one unsigned field to an object under construction.
 */
#include "records/file_entry.h"
#include "text/unicode_text.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <string>

namespace {

using row_label::PrintTo;

TEST(FileEntries, WriteEveryKeyInOrderWithNullsAndExactSizes)
{
    // The sizes are chosen to expose a detour through floating point: 2^53 + 1 is
    // 9007199254740993, which a double cannot hold and would turn into 9007199254740992. The third
    // entry leaves both flags unset and expects false; an empty time or permission text is written
    // as null.
    std::vector<FileEntry> const entries {
        { .name = "etc",
            .path = "/etc",
            .is_dir = true,
            .is_link = false,
            .size = 0,
            .modified = 1700000000123,
            .permissions = "drwxr-xr-x" },
        { .name = "big.bin",
            .path = "/home/u/big.bin",
            .is_dir = false,
            .is_link = true,
            .size = std::numeric_limits<std::uint64_t>::max(),
            .modified = -5,
            .permissions = {} },
        { .name = "x",
            .path = "x",
            .size = (std::uint64_t { 1 } << 53) + 1,
            .modified = {},
            .permissions = {} },
    };
    auto const text = write_file_entries(entries);
    ASSERT_TRUE(text) << text.error().detail();
    EXPECT_EQ(*text,
        R"([{"name":"etc","path":"/etc","isDir":true,"isLink":false,"size":0,"modified":1700000000123,)"
        R"("permissions":"drwxr-xr-x"},)"
        R"({"name":"big.bin","path":"/home/u/big.bin","isDir":false,"isLink":true,)"
        R"("size":18446744073709551615,"modified":-5,"permissions":null},)"
        R"({"name":"x","path":"x","isDir":false,"isLink":false,"size":9007199254740993,"modified":null,)"
        R"("permissions":null}])");
}

TEST(FileEntries, EmptyListIsEmptyArray)
{
    EXPECT_EQ(write_file_entries({}).value(), "[]");
}

TEST(FileEntries, EscapedNamesReadBackUnchanged)
{
    // A hex escape takes every hex digit that follows, so \x01f is the single control character
    // 0x1f, not 0x01 and an "f".
    std::string const name = "a\"b\\c\nd\te\x01f\x7f/ä";
    auto const text = write_file_entries({ { .name = name, .path = "/tmp/" + name } });
    ASSERT_TRUE(text);
    auto const parsed = nlohmann::json::parse(*text);
    EXPECT_EQ(parsed[0]["name"], name);
    EXPECT_EQ(parsed[0]["path"], "/tmp/" + name);
}

// A name straight from the disk may be any bytes; the listing still answers.
TEST(FileEntries, InvalidUtf8BecomesReplacementCharacter)
{
    // 0xe9 announces a three-byte sequence, but the dot cannot continue it; only the one byte is
    // replaced and the dot survives.
    auto const text = write_file_entries({ { .name = "caf\xe9.txt", .path = "/d/caf\xe9.txt" } });
    ASSERT_TRUE(text);
    auto const parsed = nlohmann::json::parse(*text);
    EXPECT_EQ(parsed[0]["name"], "caf\uFFFD.txt");
    EXPECT_EQ(parsed[0]["path"], "/d/caf\uFFFD.txt");
}

struct LossyCase {
    char const* label;
    std::string_view in;
    std::string_view out;
};
class Lossy : public testing::TestWithParam<LossyCase> { };

TEST_P(Lossy, ReplacesEachBadByte)
{
    EXPECT_EQ(lossy_utf8(GetParam().in), GetParam().out);
}

// Each bad byte gets its own replacement character: a sequence cut after two bytes gives two, an
// encoded surrogate gives three. The NUL case passes its length, because a plain literal would end
// at the NUL.
INSTANTIATE_TEST_SUITE_P(All, Lossy,
    testing::Values(LossyCase { "valid", "Grüße €", "Grüße €" }, LossyCase { "empty", "", "" },
        LossyCase { "latin1", "\xe9t\xe9", "\uFFFDt\uFFFD" },
        LossyCase { "cut_sequence_at_end", "ab\xe2\x82", "ab\uFFFD\uFFFD" },
        LossyCase { "surrogate", "\xed\xa0\x80x", "\uFFFD\uFFFD\uFFFDx" },
        LossyCase { "overlong_slash", "\xc0\xaf", "\uFFFD\uFFFD" },
        LossyCase { "nul_kept", { "a\0b", 3 }, { "a\0b", 3 } }),
    [](auto const& info) { return std::string(info.param.label); });

// The caller writes the braces; the helper sees from the text so far whether a comma is needed.
TEST(U64Field, CommaOnlyAfterAMember)
{
    std::string out = "{";
    write_u64_field(out, "tenants", 3);
    write_u64_field(out, "connections", std::numeric_limits<std::uint64_t>::max());
    out += '}';
    EXPECT_EQ(out, R"({"tenants":3,"connections":18446744073709551615})");
}

} // namespace
