#pragma once

#include "error/core_error.h"

#include <nlohmann/json.hpp>
#include <string>
#include <variant>

// The failure of a command body: a store or vault error passed on unchanged, or a ready text of the
// body's own.
class CommandError {
public:
    static CommandError core(CoreError error) { return CommandError(std::move(error)); }
    static CommandError message(std::string text) { return CommandError(std::move(text)); }

    // Lets bodies return a CoreError (and use TRY on Result<T>) where a CommandError is expected.
    CommandError(CoreError error)
        : m_error(std::move(error))
    {
    }

    std::variant<CoreError, std::string> const& value() const { return m_error; }

private:
    explicit CommandError(std::string text)
        : m_error(std::move(text))
    {
    }

    std::variant<CoreError, std::string> m_error;
};

// The text the user is shown: the body's own text, or the store or vault error's.
std::string command_error_text(CommandError const& error);

// The failure value of a call: the text alone, as a JSON string; no prefix, no code.
nlohmann::json app_error_to_reply(CommandError const& error);
