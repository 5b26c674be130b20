/*
 * Derives a key from a password in two steps: password_key_refusal tests the lengths and costs,
 * then Argon2 runs and writes straight into the key. The refusal needs only the password's length,
 * so it can be asked without deriving anything.
 */
#include "vault/password_key.h"

#include <argon2.h>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

constexpr std::uint64_t max_input_length = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t max_argon2_lanes = 0xFFFFFF;

} // namespace

std::optional<std::string_view> password_key_refusal(std::size_t password_length, KdfParams const& params)
{
    // The product is taken in 64 bits: 536870912 lanes times 8 would wrap to 0 in 32 bits and
    // pass. With 4 lanes the least memory is 32 KiB; zero lanes get past this line and are caught
    // below.
    if (params.m_cost < 8 || params.m_cost < std::uint64_t { 8 } * params.p_cost)
        return "memory cost is too small";
    if (params.t_cost == 0)
        return "time cost is too small";
    if (params.p_cost == 0)
        return "not enough threads";
    if (params.p_cost > max_argon2_lanes)
        return "too many threads";
    if (password_length > max_input_length)
        return "password is too long";
    if (params.salt.size() < 8)
        return "salt is too short";
    if (params.salt.size() > max_input_length)
        return "salt is too long";
    if (params.m_cost > kdf_max_memory_kib)
        return "memory cost is too large";
    if (params.t_cost > kdf_max_passes)
        return "time cost is too large";
    // Reached by lane counts that Argon2 itself would take: 17 lanes with 65536 KiB pass the
    // checks above and stop here.
    if (params.p_cost > kdf_max_lanes)
        return "too many lanes";
    return std::nullopt;
}

Result<SecretKey> derive_password_key(std::string_view password, KdfParams const& params)
{
    if (auto const message = password_key_refusal(password.size(), params))
        return std::unexpected(CoreError::crypto(std::string(*message)));
    SecretKey key;
    int const rc = argon2id_hash_raw(params.t_cost, params.m_cost, params.p_cost, password.data(),
        password.size(), params.salt.data(), params.salt.size(), key.data(), SecretKey::length);
    // Argon2 can still fail after the checks, for instance when it cannot allocate its memory.
    if (rc != ARGON2_OK)
        return std::unexpected(CoreError::crypto(argon2_error_message(rc)));
    return key;
}
