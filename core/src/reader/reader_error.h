#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

// A failure of the strict JSON readers. It is not a CoreError: the command layer puts the message into
// its own reply text, naming the command and the argument.
struct ReaderError {
    std::string message;

    // "invalid type: null, expected a string"
    static ReaderError invalid_type(nlohmann::json const& sent, std::string_view expected);
    // "invalid value: integer `65536`, expected u16"
    static ReaderError invalid_value(nlohmann::json const& sent, std::string_view expected);
    // "invalid length 1, expected struct Tenant with 6 elements"
    static ReaderError invalid_length(std::size_t length, std::string_view expected);
    // "unknown variant `ftp`, expected `password` or `key`"
    static ReaderError unknown_variant(std::string_view name, std::span<std::string_view const> allowed);
    static ReaderError missing_field(std::string_view field);
    static ReaderError duplicate_field(std::string_view field);

    bool operator==(ReaderError const&) const = default;
};

template <typename T>
using ReadResult = std::expected<T, ReaderError>;

// How reader errors name what was sent: "null", "boolean `true`", "integer `5`", "floating point `1.0`",
// "string \"text\"", "sequence" or "map".
std::string describe_json_value(nlohmann::json const& value);
// The kind of value alone ("integer", "string", …), for values that must not be repeated in a text.
std::string_view json_type_name(nlohmann::json const& value);
