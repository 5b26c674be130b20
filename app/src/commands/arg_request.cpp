/*
 * Looks up an argument in a call's payload and words the failure when it cannot be used.
 * find_arg_value rules out a bytes payload first, then turns the null of find_optional_arg_value
 * into an error text. The duplicate lookups filter the call's list by the JSON pointer of one
 * object.
 */
#include "commands/arg_request.h"

#include <fmt/format.h>

std::string invalid_args_text(ArgRequest const& request, std::string_view detail)
{
    return fmt::format("invalid args `{}` for command `{}`: {}", request.key, request.command(), detail);
}

bool payload_is_bytes(CommandCall const& call)
{
    return std::holds_alternative<CommandBytes>(call.payload);
}

nlohmann::json const* find_optional_arg_value(ArgRequest const& request)
{
    auto const* payload = std::get_if<nlohmann::json>(&request.call.payload);
    if (!payload || !payload->is_object())
        return nullptr;
    auto it = payload->find(request.key);
    // A key whose value is JSON null still gives a pointer. It points into the call's payload, so
    // it must not outlive the call.
    return it == payload->end() ? nullptr : &*it;
}

ArgResult<nlohmann::json const*> find_arg_value(ArgRequest const& request)
{
    if (payload_is_bytes(request.call))
        return std::unexpected(invalid_args_text(request,
            fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                request.command(), request.key)));
    auto const* value = find_optional_arg_value(request);
    if (!value)
        return std::unexpected(invalid_args_text(
            request, fmt::format("command {} missing required key {}", request.command(), request.key)));
    return value;
}

namespace {

std::vector<std::string> duplicate_fields_at(
    CommandCall const& call, nlohmann::json::json_pointer const& object)
{
    std::vector<std::string> fields;
    for (auto const& duplicate : call.duplicates) {
        // Only an exact match counts: a key repeated in an object nested deeper belongs to that
        // object.
        if (duplicate.object == object)
            fields.push_back(duplicate.key);
    }
    return fields;
}

} // namespace

std::vector<std::string> duplicate_fields_of_arg(ArgRequest const& request)
{
    return duplicate_fields_at(request.call, nlohmann::json::json_pointer() / std::string(request.key));
}

std::vector<std::string> duplicate_fields_of_element(ArgRequest const& request, std::size_t index)
{
    // For key "items" and index 2 the pointer is /items/2.
    return duplicate_fields_at(
        request.call, nlohmann::json::json_pointer() / std::string(request.key) / index);
}
