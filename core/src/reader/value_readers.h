#pragma once

#include "reader/reader_error.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Strict readers of single JSON values. Nothing is coerced: 1.0 is not an integer, null is not a text.

ReadResult<std::string> read_string(nlohmann::json const& value);
ReadResult<bool> read_bool(nlohmann::json const& value);
ReadResult<std::int64_t> read_i64(nlohmann::json const& value);
ReadResult<std::uint16_t> read_u16(nlohmann::json const& value);
ReadResult<std::uint32_t> read_u32(nlohmann::json const& value);
ReadResult<std::vector<std::string>> read_string_list(nlohmann::json const& value);
// An object, member by member with each value unchanged; keys in UTF-8 byte order.
ReadResult<std::map<std::string, nlohmann::json, std::less<>>> read_json_map(nlohmann::json const& value);

// A unit enumerator by name: the bare string or an object with that name as its one key and null as its
// value. Gives the name's index in `names`, which also lists the allowed names in unknown-variant errors.
ReadResult<std::size_t> read_variant_index(
    nlohmann::json const& value, std::span<std::string_view const> names);

// null is absent; any other value must satisfy Read.
template <auto Read>
auto read_optional(nlohmann::json const& value) -> ReadResult<
    std::optional<typename std::invoke_result_t<decltype(Read), nlohmann::json const&>::value_type>>
{
    if (value.is_null())
        return std::nullopt;
    return Read(value);
}

inline constexpr auto read_optional_string = &read_optional<&read_string>;
inline constexpr auto read_optional_u16 = &read_optional<&read_u16>;
