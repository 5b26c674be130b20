/*
 * Creates key-derivation parameters and converts them to and from JSON text. Reading runs in
 * stages: the parser callback watches for repeated fields, find_fields reduces the object and
 * array forms to four pointers in one fixed order, and the read_ helpers check type and range
 * before narrowing. Only shape and integer width are checked here; whether the costs suit Argon2
 * is decided later by password_key_refusal.
 */
#include "vault/kdf_params.h"

#include "secure/sodium_ready.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <sodium.h>

namespace {

constexpr std::size_t new_salt_length = 16;
// The order is shared by the array form, the pointers from find_fields and the seen flags: index 0
// is the salt, 3 is p_cost. Reordering the names would change how stored arrays are read.
constexpr std::array<std::string_view, 4> field_names { "salt", "m_cost", "t_cost", "p_cost" };

// Accepts integers only: 3 passes, while 3.0, "3" and -1 give a Json error that quotes the value.
Result<std::uint64_t> read_unsigned(nlohmann::json const& value, std::string_view field, std::uint64_t max)
{
    // The signed value is tested for being negative before the cast, since -1 cast to 64 bits
    // unsigned would become a huge number.
    bool const in_range = (value.is_number_unsigned() && value.get<std::uint64_t>() <= max)
        || (value.is_number_integer() && value.get<std::int64_t>() >= 0
            && static_cast<std::uint64_t>(value.get<std::int64_t>()) <= max);
    if (!in_range)
        return std::unexpected(CoreError::json(fmt::format(
            "invalid value for {}: {}, expected an integer from 0 to {}", field, value.dump(), max)));
    return value.get<std::uint64_t>();
}

// The limit 4294967295 is applied before the cast, so nothing is cut off: 4294967296 is an error
// and does not become 0.
Result<std::uint32_t> read_cost(nlohmann::json const& value, std::string_view field)
{
    return static_cast<std::uint32_t>(
        TRY(read_unsigned(value, field, std::numeric_limits<std::uint32_t>::max())));
}

// Each element must fit a byte, so 255 is kept and 256 fails the whole salt. An empty array is
// accepted here; password_key_refusal turns down salts under 8 bytes.
Result<std::vector<std::uint8_t>> read_salt(nlohmann::json const& value)
{
    if (!value.is_array())
        return std::unexpected(
            CoreError::json(fmt::format("invalid type for salt: {}, expected an array", value.dump())));
    std::vector<std::uint8_t> salt;
    salt.reserve(value.size());
    for (auto const& element : value)
        salt.push_back(static_cast<std::uint8_t>(TRY(read_unsigned(element, "salt", 255))));
    return salt;
}

// The fields in field order, from either form.
Result<std::array<nlohmann::json const*, 4>> find_fields(nlohmann::json const& root)
{
    // The pointers refer into root, so root must outlive the returned array and stay unmodified.
    std::array<nlohmann::json const*, 4> fields {};
    if (root.is_array()) {
        if (root.size() != fields.size())
            return std::unexpected(CoreError::json(
                fmt::format("invalid length {}, expected an array of 4 elements", root.size())));
        for (std::size_t i = 0; i < fields.size(); ++i)
            fields[i] = &root[i];
        return fields;
    }
    if (!root.is_object())
        return std::unexpected(CoreError::json("invalid type: expected an object or an array"));
    // Unknown keys are never looked at, and the first missing name in field order is the one
    // reported.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        auto const found = root.find(field_names[i]);
        if (found == root.end())
            return std::unexpected(CoreError::json(fmt::format("missing field {}", field_names[i])));
        fields[i] = &*found;
    }
    return fields;
}

} // namespace

KdfParams kdf_params_new()
{
    KdfParams params {
        .salt = std::vector<std::uint8_t>(new_salt_length), .m_cost = 65536, .t_cost = 3, .p_cost = 1
    };
    sodium_ready();
    randombytes_buf(params.salt.data(), params.salt.size());
    return params;
}

std::string kdf_params_to_json(KdfParams const& params)
{
    // The ordered variant keeps insertion order; the plain json type would sort the keys and put
    // m_cost first. The salt is written as an array of numbers, such as [7,255].
    nlohmann::ordered_json json;
    json["salt"] = params.salt;
    json["m_cost"] = params.m_cost;
    json["t_cost"] = params.t_cost;
    json["p_cost"] = params.p_cost;
    return json.dump();
}

Result<KdfParams> kdf_params_from_json(std::string_view text)
{
    // nlohmann keeps the last of two equal keys silently, so the parser reports a field given twice.
    std::optional<std::string_view> repeated;
    std::array<bool, field_names.size()> seen {};
    // Depth 1 is the level of the root object's own keys, so a "salt" nested inside an unknown
    // field does not count as a repeat. Returning true keeps what was parsed, as false would drop
    // it.
    auto const watch_keys = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        if (depth != 1 || event != nlohmann::json::parse_event_t::key || repeated)
            return true;
        auto const field = std::ranges::find(field_names, parsed.get_ref<std::string const&>());
        if (field == field_names.end())
            return true;
        auto const index = static_cast<std::size_t>(field - field_names.begin());
        // The view points into field_names, not into the parser's key, so it is still valid after
        // parsing ends.
        if (seen[index])
            repeated = *field;
        seen[index] = true;
        return true;
    };
    nlohmann::json root;
    try {
        root = nlohmann::json::parse(text, watch_keys);
    } catch (nlohmann::json::exception const& error) {
        return std::unexpected(CoreError::json(error.what()));
    }
    // Checked before the fields are looked up, because root now holds just the last of the
    // repeated values and looks complete.
    if (repeated)
        return std::unexpected(CoreError::json(fmt::format("duplicate field {}", *repeated)));
    auto const fields = TRY(find_fields(root));
    // Each field into its own variable: a TRY returning from inside an aggregate initialiser would
    // skip the destruction of the members already built.
    auto salt = TRY(read_salt(*fields[0]));
    auto const m_cost = TRY(read_cost(*fields[1], field_names[1]));
    auto const t_cost = TRY(read_cost(*fields[2], field_names[2]));
    auto const p_cost = TRY(read_cost(*fields[3], field_names[3]));
    return KdfParams { .salt = std::move(salt), .m_cost = m_cost, .t_cost = t_cost, .p_cost = p_cost };
}
