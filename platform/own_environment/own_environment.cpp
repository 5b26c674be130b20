/*
 * Remembers which variables the process added itself and unsets them in launch contexts.
 */
#include "own_environment/own_environment.h"

#include <string>
#include <vector>

namespace {

std::vector<std::string>& own_names()
{
    static std::vector<std::string> names;
    return names;
}

} // namespace

void set_own_environment(char const* name, char const* value)
{
    // With FALSE, g_setenv also succeeds for an existing value, which would then be listed.
    if (g_getenv(name) != nullptr)
        return;
    if (g_setenv(name, value, FALSE))
        own_names().emplace_back(name);
}

void leave_out_own_environment(GAppLaunchContext* context)
{
    for (auto const& name : own_names())
        g_app_launch_context_unsetenv(context, name.c_str());
}
