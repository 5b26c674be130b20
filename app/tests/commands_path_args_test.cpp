/*
 * Checks the readers that take file paths out of a command's arguments. Each builds on a call made
 * by call_with and returns either the path unchanged or the German text of its refusal. Local and
 * remote paths differ in their length bound, and both refuse a NUL character.
 */
#include "commands/arg_readers.h"
#include "commands/command_call.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

namespace {

using row_label::PrintTo;

// The responder throws its reply away: the readers hand their refusal back as a return value, and
// that is what the tests look at.
CommandCall call_with(nlohmann::json args)
{
    return CommandCall("local_list", std::move(args), "main", Responder([](CommandReply) {}));
}

struct PathCase {
    char const* label;
    PathSide side;
    std::string path;
    char const* refusal; // none: the path is read as it came
};
class PathArg : public testing::TestWithParam<PathCase> { };

TEST_P(PathArg, RefusesANulAndWhatIsLongerThanItsSidesBound)
{
    auto const& row = GetParam();
    auto const call = call_with(nlohmann::json { { "path", row.path } });
    auto const request = ArgRequest { call, "path" };
    auto const read
        = row.side == PathSide::Local ? read_local_path_arg(request) : read_remote_path_arg(request);
    if (!row.refusal) {
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, row.path);
        return;
    }
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), row.refusal);
}

constexpr char const* nul = "Der Pfad enthält ein Nullzeichen und wird nicht verwendet.";
constexpr char const* long_local = "Der Pfad ist länger als 4.095 Bytes und wird nicht verwendet.";
constexpr char const* long_remote = "Der Pfad ist länger als 98.304 Bytes und wird nicht verwendet.";

// The bounds count bytes and are inclusive: 4095 passes locally and 4096 does not, though 4096 is
// fine for a remote path. The text with a NUL is built with its length of 8, since the literal
// would otherwise end at the NUL. The last row breaks both rules and expects the NUL text, which
// therefore takes precedence.
INSTANTIATE_TEST_SUITE_P(All, PathArg,
    testing::Values(PathCase { "local_plain", PathSide::Local, "/tmp/a b", nullptr },
        PathCase { "local_nul", PathSide::Local, std::string("/tmp/a\0b", 8), nul },
        PathCase { "local_at_the_bound", PathSide::Local, std::string(4095, 'a'), nullptr },
        PathCase { "local_above_the_bound", PathSide::Local, std::string(4096, 'a'), long_local },
        PathCase { "remote_above_the_local_bound", PathSide::Remote, std::string(4096, 'a'), nullptr },
        PathCase { "remote_at_the_bound", PathSide::Remote, std::string(98'304, 'a'), nullptr },
        PathCase { "remote_above_the_bound", PathSide::Remote, std::string(98'305, 'a'), long_remote },
        PathCase { "remote_nul_past_the_bound", PathSide::Remote, std::string(98'305, '\0'), nul }),
    [](auto const& info) { return std::string(info.param.label); });

// The second path is too long and the third holds a NUL, so getting the length text shows that the
// list is judged in order. An absent optional path is no error: the read succeeds and holds an
// empty value.
TEST(PathArg, ListsAreRefusedByTheirFirstBadPath)
{
    auto const call
        = call_with(nlohmann::json { { "paths", { "/a", std::string(4096, 'b'), std::string("c\0", 2) } } });
    auto const read = read_local_path_list_arg(ArgRequest { call, "paths" });
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), long_local);
    auto const absent = read_optional_local_path_arg(ArgRequest { call, "dir" });
    ASSERT_TRUE(absent);
    EXPECT_FALSE(*absent);
}

} // namespace
