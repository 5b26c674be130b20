/*
 * Turns what a command body produced into a serialized result or an error, and sends it through
 * the responder. Bodies use the reply helpers, and respond_result or respond_to_exception then
 * answers the call.
 */
#include "commands/command_result.h"

#include <fmt/format.h>
#include <new>

CommandResult unit_reply()
{
    return std::string("null");
}

CommandResult unit_reply(Result<void> result)
{
    if (!result)
        return std::unexpected(CommandError::core(std::move(result).error()));
    return unit_reply();
}

CommandResult json_reply(nlohmann::ordered_json const& value)
{
    try {
        // dump throws on a string that is not valid UTF-8; the catch makes that an ordinary
        // failure.
        return value.dump();
    } catch (nlohmann::json::exception const& error) {
        return std::unexpected(CommandError::message(fmt::format("JSON error: {}", error.what())));
    }
}

CommandResult optional_string_reply(std::optional<std::string> const& text)
{
    if (!text)
        return json_reply(nullptr);
    return json_reply(*text);
}

void respond_result(Responder& responder, CommandResult result)
{
    if (!result) {
        responder.respond(CommandReply::failure(app_error_to_reply(result.error())));
        return;
    }
    responder.respond(CommandReply::success(std::move(*result)));
}

void respond_to_exception(Responder& responder, std::exception_ptr error) noexcept
{
    // Stands for every exception other than bad_alloc.
    char const* text = "Interner Fehler.";
    try {
        std::rethrow_exception(error);
    } catch (std::bad_alloc const&) {
        text = "Nicht genug Arbeitsspeicher.";
    } catch (...) {
    }
    // Building the reply allocates and may throw again, which would end the program in a noexcept
    // function.
    try {
        responder.respond(CommandReply::failure(text));
    } catch (...) {
        // Not even the reply could be made; nothing is left to answer with.
    }
}
