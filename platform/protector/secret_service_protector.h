#pragma once

#include "vault/key_protector.h"

// Protects with a random per-user protector key kept in the desktop's Secret Service (the login
// keyring) and seals with XChaCha20-Poly1305, the entropy as associated data. A blob therefore opens
// only for a user whose keyring holds the same protector key. Without a reachable Secret Service
// every call fails; there is no weaker fallback.
// Runs on the calling thread (the UI thread for the vault commands); libsecret's blocking calls run
// their own main context.
class SecretServiceProtector final : public KeyProtector {
public:
    Result<std::vector<std::uint8_t>> protect(
        std::span<std::uint8_t const> data, std::span<std::uint8_t const> entropy) override;
    Result<std::optional<SecretBytes>> unprotect(
        std::span<std::uint8_t const> blob, std::span<std::uint8_t const> entropy) override;
};
