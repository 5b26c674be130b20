#pragma once

#include "commands/command_call.h"
#include "commands/command_error.h"
#include "error/result.h"

#include <exception>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// What a body returns: the compact JSON text of its reply value, or its failure.
using CommandResult = std::expected<std::string, CommandError>;

// "null", the reply of a body that returns nothing.
CommandResult unit_reply();
// Nothing or a failure.
CommandResult unit_reply(Result<void> result);
// The value as compact JSON text (ordered_json keeps the key order of reply objects); a value that
// cannot be written (text that is not UTF-8) fails with "JSON error: {}".
CommandResult json_reply(nlohmann::ordered_json const& value);
// A text as a JSON string, or null when there is none ("" stays a string).
CommandResult optional_string_reply(std::optional<std::string> const& text);

// A record through its writer of the core. A writer failure is the JSON error of the reply.
template <typename Record>
CommandResult record_reply(Result<void> (*serialize)(std::string&, Record const&), Record const& record)
{
    std::string text;
    if (auto written = serialize(text, record); !written)
        return std::unexpected(CommandError::message("JSON error: " + written.error().detail()));
    return text;
}

// Answers the call with the result.
void respond_result(Responder& responder, CommandResult result);
// Answers the call whose command threw: "Nicht genug Arbeitsspeicher." when memory ran out, else
// "Interner Fehler.". The exception's own text is left out, since it may quote what the call carried.
// Does nothing when the call was answered already.
void respond_to_exception(Responder& responder, std::exception_ptr error) noexcept;
