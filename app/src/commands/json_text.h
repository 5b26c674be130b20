#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

// A key that appeared more than once in one object. The parsed value keeps the last occurrence, as
// nlohmann does, so readers of struct-shaped arguments look here to refuse a field given twice.
struct DuplicateKey {
    nlohmann::json::json_pointer object;
    std::string key;

    bool operator==(DuplicateKey const&) const = default;
};

struct ParsedJson {
    nlohmann::json value;
    std::vector<DuplicateKey> duplicates;

    // Moves the member `key` out of an object, with the duplicates found inside it re-rooted at the
    // member; null (and no duplicates) when this is not an object or has no such member.
    ParsedJson take_member(std::string const& key);
};

// Objects and arrays nest at most this deep in a message; nothing the page sends comes near it.
inline constexpr std::size_t max_json_depth = 64;

// Parses one JSON text and notes every duplicated object key; refuses nesting deeper than
// max_json_depth. Failure: the kind of error and its byte position, never the text itself, which may
// hold a typed password.
std::expected<ParsedJson, std::string> parse_json_text(std::string_view text);
