#pragma once

#include "error/result.h"
#include "secure/secret_bytes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Seals bytes so that only the same user account can open them again; it keeps the remembered key.
// The platform layer implements it; the vault only needs these two calls.
class KeyProtector {
public:
    virtual ~KeyProtector() = default;

    // An opaque blob, bound to `entropy`; an error (with a German text) when the protector cannot work.
    virtual Result<std::vector<std::uint8_t>> protect(
        std::span<std::uint8_t const> data, std::span<std::uint8_t const> entropy)
        = 0;

    // The bytes; none when the blob is refused for good (altered, other entropy, another account's
    // protector); an error when the protector cannot answer now, which says nothing about the blob.
    virtual Result<std::optional<SecretBytes>> unprotect(
        std::span<std::uint8_t const> blob, std::span<std::uint8_t const> entropy)
        = 0;
};
