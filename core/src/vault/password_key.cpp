#include "vault/password_key.h"

#include <argon2.h>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

constexpr std::uint64_t max_input_length = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t max_argon2_lanes = 0xFFFFFF;

// A stored parameter set comes from a file the user may have been handed (a backup), so it must not
// be able to take all memory or stall the program for hours.
constexpr std::uint32_t max_memory_kib = 4u * 1024 * 1024;
constexpr std::uint32_t max_passes = 64;
constexpr std::uint32_t max_lanes = 64;

std::optional<char const*> refusal(std::string_view password, KdfParams const& params)
{
    if (params.m_cost < 8 || params.m_cost < std::uint64_t { 8 } * params.p_cost)
        return "memory cost is too small";
    if (params.t_cost == 0)
        return "time cost is too small";
    if (params.p_cost == 0)
        return "not enough threads";
    if (params.p_cost > max_argon2_lanes)
        return "too many threads";
    if (password.size() > max_input_length)
        return "password is too long";
    if (params.salt.size() < 8)
        return "salt is too short";
    if (params.salt.size() > max_input_length)
        return "salt is too long";
    if (params.m_cost > max_memory_kib)
        return "memory cost is too large";
    if (params.t_cost > max_passes)
        return "time cost is too large";
    if (params.p_cost > max_lanes)
        return "too many lanes";
    return std::nullopt;
}

} // namespace

Result<SecretKey> derive_password_key(std::string_view password, KdfParams const& params)
{
    if (auto const message = refusal(password, params))
        return std::unexpected(CoreError::crypto(*message));
    SecretKey key;
    int const rc = argon2id_hash_raw(params.t_cost, params.m_cost, params.p_cost, password.data(),
        password.size(), params.salt.data(), params.salt.size(), key.data(), SecretKey::length);
    if (rc != ARGON2_OK)
        return std::unexpected(CoreError::crypto(argon2_error_message(rc)));
    return key;
}
