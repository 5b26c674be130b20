/*
 * Builds the message texts for failed JSON reads. Each factory fills a fixed sentence with a
 * description of what was sent and what was expected, and the helpers here keep the wording and
 * quoting the same throughout. Scalars are described with their content, so a text passed to
 * invalid_type or invalid_value appears in the message.
 */
#include "reader/reader_error.h"

#include "text/debug_quote.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cstdint>

namespace {

// Always shows a fraction, so 1.0 never reads like the integer 1 in a message.
std::string describe_float(double value)
{
    // Fixed notation writes out every digit: 1e308 alone takes 309 characters, hence the large
    // buffer.
    std::array<char, 400> buffer {};
    auto const [end, error]
        = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (error != std::errc {})
        return fmt::format("{}", value);
    std::string text(buffer.data(), end);
    // The shortest fixed form of 1.0 is "1", which becomes "1.0" here; 2.5 already has its point
    // and stays as it is.
    if (text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

std::string quote_name(std::string_view name)
{
    return fmt::format("`{}`", name);
}

// The wording depends on the count: "expected `a`", "expected `a` or `b`", then "expected one of
// `a`, `b`, `c`". The names keep the order of the given list.
std::string expected_variants(std::span<std::string_view const> allowed)
{
    if (allowed.empty())
        return "there are no variants";
    if (allowed.size() == 1)
        return "expected " + quote_name(allowed[0]);
    if (allowed.size() == 2)
        return fmt::format("expected {} or {}", quote_name(allowed[0]), quote_name(allowed[1]));
    std::string text = "expected one of ";
    for (std::size_t i = 0; i < allowed.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += quote_name(allowed[i]);
    }
    return text;
}

} // namespace

std::string_view json_type_name(nlohmann::json const& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return "boolean";
    // Signed and unsigned are only storage forms in the JSON library, so messages do not tell them
    // apart.
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        return "integer";
    case nlohmann::json::value_t::number_float:
        return "floating point";
    case nlohmann::json::value_t::string:
        return "string";
    case nlohmann::json::value_t::array:
        return "sequence";
    case nlohmann::json::value_t::object:
        return "map";
    case nlohmann::json::value_t::binary:
        return "byte array";
    // A discarded value is what a failed parse without exceptions leaves behind; it gets the
    // general text below.
    case nlohmann::json::value_t::discarded:
        break;
    }
    return "unexpected value";
}

std::string describe_json_value(nlohmann::json const& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::boolean:
        return fmt::format("boolean `{}`", value.get<bool>());
    // Each storage form is read with its own type, so unsigned values above the signed 64-bit
    // maximum print correctly.
    case nlohmann::json::value_t::number_integer:
        return fmt::format("integer `{}`", value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
        return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
        return fmt::format("floating point `{}`", describe_float(value.get<double>()));
    case nlohmann::json::value_t::string:
        return "string " + debug_quote(value.get_ref<std::string const&>());
    // Null, arrays, objects and binary data are named by kind alone, so a large document never
    // ends up in a message.
    default:
        return std::string(json_type_name(value));
    }
}

ReaderError ReaderError::invalid_type(nlohmann::json const& sent, std::string_view expected)
{
    return { fmt::format("invalid type: {}, expected {}", describe_json_value(sent), expected) };
}

ReaderError ReaderError::invalid_value(nlohmann::json const& sent, std::string_view expected)
{
    return { fmt::format("invalid value: {}, expected {}", describe_json_value(sent), expected) };
}

ReaderError ReaderError::invalid_length(std::size_t length, std::string_view expected)
{
    return { fmt::format("invalid length {}, expected {}", length, expected) };
}

// The rejected name is repeated as sent, followed by the allowed ones.
ReaderError ReaderError::unknown_variant(std::string_view name, std::span<std::string_view const> allowed)
{
    return { fmt::format("unknown variant {}, {}", quote_name(name), expected_variants(allowed)) };
}

ReaderError ReaderError::missing_field(std::string_view field)
{
    return { fmt::format("missing field {}", quote_name(field)) };
}

ReaderError ReaderError::duplicate_field(std::string_view field)
{
    return { fmt::format("duplicate field {}", quote_name(field)) };
}
