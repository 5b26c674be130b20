/*
 * Reduces a command's error to its text, whichever of the two kinds it holds.
 */
#include "commands/command_error.h"

std::string command_error_text(CommandError const& error)
{
    if (auto const* text = std::get_if<std::string>(&error.value()))
        return *text;
    return core_error_text(std::get<CoreError>(error.value()));
}

nlohmann::json app_error_to_reply(CommandError const& error)
{
    return command_error_text(error);
}
