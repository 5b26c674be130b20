/*
 * Checks one JSON value against one expected type and returns either the converted value or a
 * ReaderError. A wrong kind of value gives an invalid-type error, while the right kind with an
 * unusable content gives an invalid-value or unknown-variant error. The list reader applies the
 * string reader to each element, so nested failures keep the same wording.
 */
#include "reader/value_readers.h"

#include "error/result.h"

#include <algorithm>
#include <utility>

namespace {

// Shared by the fixed-width readers, whose type name goes into the error. For u16, 65535 is read,
// 65536 and -1 are invalid values, and 1.0 is an invalid type.
template <typename Int>
ReadResult<Int> read_integer(nlohmann::json const& value, std::string_view expected)
{
    if (!value.is_number_integer())
        return std::unexpected(ReaderError::invalid_type(value, expected));
    // A JSON integer is held as unsigned when it is not negative and as signed otherwise.
    bool const in_range = value.is_number_unsigned() ? std::in_range<Int>(value.get<std::uint64_t>())
                                                     : std::in_range<Int>(value.get<std::int64_t>());
    if (!in_range)
        return std::unexpected(ReaderError::invalid_value(value, expected));
    // The range check above makes this conversion lossless.
    return value.get<Int>();
}

} // namespace

ReadResult<std::string> read_string(nlohmann::json const& value)
{
    if (!value.is_string())
        return std::unexpected(ReaderError::invalid_type(value, "a string"));
    return value.get_ref<std::string const&>();
}

ReadResult<bool> read_bool(nlohmann::json const& value)
{
    if (!value.is_boolean())
        return std::unexpected(ReaderError::invalid_type(value, "a boolean"));
    return value.get<bool>();
}

ReadResult<std::int64_t> read_i64(nlohmann::json const& value)
{
    return read_integer<std::int64_t>(value, "i64");
}

ReadResult<std::uint16_t> read_u16(nlohmann::json const& value)
{
    return read_integer<std::uint16_t>(value, "u16");
}

ReadResult<std::uint32_t> read_u32(nlohmann::json const& value)
{
    return read_integer<std::uint32_t>(value, "u32");
}

// The first element that is not a string decides the error, and the texts gathered so far are
// dropped.
ReadResult<std::vector<std::string>> read_string_list(nlohmann::json const& value)
{
    if (!value.is_array())
        return std::unexpected(ReaderError::invalid_type(value, "a sequence"));
    std::vector<std::string> texts;
    texts.reserve(value.size());
    for (auto const& element : value)
        texts.push_back(TRY(read_string(element)));
    return texts;
}

ReadResult<std::map<std::string, nlohmann::json, std::less<>>> read_json_map(nlohmann::json const& value)
{
    if (!value.is_object())
        return std::unexpected(ReaderError::invalid_type(value, "a map"));
    std::map<std::string, nlohmann::json, std::less<>> map;
    for (auto const& [key, member] : value.items())
        map.emplace(key, member);
    return map;
}

// With the names "password" and "key", both the string "key" and the object {"key": null} give
// index 1. The result is a position, so reordering the names changes what callers receive.
ReadResult<std::size_t> read_variant_index(
    nlohmann::json const& value, std::span<std::string_view const> names)
{
    // Shared by both forms, so an unknown name gives the same error either way. The comparison is
    // exact, including case.
    auto const index_of = [&](std::string const& name) -> ReadResult<std::size_t> {
        auto const found = std::ranges::find(names, name);
        if (found == names.end())
            return std::unexpected(ReaderError::unknown_variant(name, names));
        return static_cast<std::size_t>(found - names.begin());
    };
    if (value.is_string())
        return index_of(value.get_ref<std::string const&>());
    if (!value.is_object())
        return std::unexpected(ReaderError::invalid_type(value, "string or map"));
    // An empty object fails here too, so the first member read below always exists.
    if (value.size() != 1)
        return std::unexpected(ReaderError::invalid_value(value, "map with a single key"));
    auto const member = value.begin();
    // The name is checked before the member's value, so an unknown name is reported even when the
    // value is also wrong.
    auto const index = TRY(index_of(member.key()));
    // A unit enumerator carries nothing, so the one member's value must be null.
    if (!member.value().is_null())
        return std::unexpected(ReaderError::invalid_type(member.value(), "unit variant"));
    return index;
}
