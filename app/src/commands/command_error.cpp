#include "commands/command_error.h"

nlohmann::json app_error_to_reply(CommandError const& error)
{
    if (auto const* text = std::get_if<std::string>(&error.value()))
        return *text;
    return core_error_text(std::get<CoreError>(error.value()));
}
