#pragma once

#include "commands/command_call.h"
#include "reader/reader_error.h"

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

// What every argument reader receives: the command, the argument key and the whole call.
struct ArgRequest {
    CommandCall const& call;
    std::string_view key;

    std::string_view command() const { return call.name; }
};

// A decoding failure is the reply text itself; it always ends the command before its body runs.
template <typename T>
using ArgResult = std::expected<T, std::string>;

// "invalid args `{key}` for command `{cmd}`: {detail}"
std::string invalid_args_text(ArgRequest const& request, std::string_view detail);

// The argument's value: fails on a bytes payload, a missing key or a payload that is not an object.
ArgResult<nlohmann::json const*> find_arg_value(ArgRequest const& request);

// Whether the payload is bytes (a failure for every keyed reader) or not an object (no arguments).
bool payload_is_bytes(CommandCall const& call);
// The argument's value when the payload is an object that has the key; null otherwise.
nlohmann::json const* find_optional_arg_value(ArgRequest const& request);

// The fields given twice in the object that is the argument's value.
std::vector<std::string> duplicate_fields_of_arg(ArgRequest const& request);
// The fields given twice in element `index` of the sequence that is the argument's value.
std::vector<std::string> duplicate_fields_of_element(ArgRequest const& request, std::size_t index);

// Reads the value with a strict reader of the core and wraps its failure in the invalid-args text.
template <typename Read>
auto read_arg_with(ArgRequest const& request, Read read)
    -> ArgResult<typename decltype(read(std::declval<nlohmann::json const&>()))::value_type>
{
    auto value = find_arg_value(request);
    if (!value)
        return std::unexpected(std::move(value).error());
    auto decoded = read(**value);
    if (!decoded)
        return std::unexpected(invalid_args_text(request, decoded.error().message));
    return std::move(decoded).value();
}

// A sequence of records, each read by a strict reader of the core that is told the keys its own
// element gave twice.
template <typename Record, typename ReadRecord>
ArgResult<std::vector<Record>> read_record_list_with(ArgRequest const& request, ReadRecord read_record)
{
    return read_arg_with(request, [&](nlohmann::json const& value) -> ReadResult<std::vector<Record>> {
        if (!value.is_array())
            return std::unexpected(ReaderError::invalid_type(value, "a sequence"));
        std::vector<Record> records;
        records.reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            auto const repeated = duplicate_fields_of_element(request, i);
            auto record = read_record(value[i], repeated);
            if (!record)
                return std::unexpected(std::move(record).error());
            records.push_back(std::move(record).value());
        }
        return records;
    });
}
