#include "own_environment/own_environment.h"

#include "fixtures/row_label.h"

#include "gobject/gobject_ptr.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>

using row_label::PrintTo;

namespace {

// The value name has in what a program started through context gets, if any.
std::optional<std::string> launched_value(GAppLaunchContext* context, char const* name)
{
    char** environment = g_app_launch_context_get_environment(context);
    char const* value = g_environ_getenv(environment, name);
    std::optional<std::string> found = value ? std::optional<std::string>(value) : std::nullopt;
    g_strfreev(environment);
    return found;
}

} // namespace

struct OwnVariableCase {
    char const* label;
    char const* name;
    // The environment's value before the program sets its own, if any.
    char const* before;
    char const* program_sees;
    // What a launched program gets; none for a variable the program set.
    std::optional<std::string> launched;
};
class OwnEnvironment : public testing::TestWithParam<OwnVariableCase> { };

TEST_P(OwnEnvironment, TheProgramAndWebKitGetItLaunchedProgramsGetTheirOwn)
{
    auto const& row = GetParam();
    if (row.before)
        g_setenv(row.name, row.before, TRUE);
    else
        g_unsetenv(row.name);
    g_setenv("VANTOREL_TEST_NOT_OURS", "bleibt", TRUE);
    set_own_environment(row.name, "16777216");
    EXPECT_STREQ(g_getenv(row.name), row.program_sees);

    GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
    leave_out_own_environment(context.get());
    EXPECT_EQ(launched_value(context.get(), row.name), row.launched);
    EXPECT_EQ(launched_value(context.get(), "VANTOREL_TEST_NOT_OURS"), "bleibt");
}

INSTANTIATE_TEST_SUITE_P(All, OwnEnvironment,
    testing::Values(
        OwnVariableCase { "unset before", "VANTOREL_TEST_OWN_UNSET", nullptr, "16777216", std::nullopt },
        OwnVariableCase { "the user's value", "VANTOREL_TEST_OWN_USERS", "33554432", "33554432",
            std::string("33554432") }));
