#pragma once

#include "error/result.h"
#include "secure/secret_bytes.h"
#include "secure/secret_key.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// nonce (24) | ciphertext (as long as the plaintext) | tag (16): XChaCha20-Poly1305.
inline constexpr std::size_t sealed_nonce_length = 24;
inline constexpr std::size_t sealed_tag_length = 16;
inline constexpr std::size_t sealed_overhead = sealed_nonce_length + sealed_tag_length;

// Seals under a fresh random nonce. Fails (Crypto) only for a plaintext too long for the cipher.
Result<std::vector<std::uint8_t>> seal_blob(SecretKey const& key, std::span<std::uint8_t const> plaintext,
    std::span<std::uint8_t const> associated_data);

// The plaintext, or none when the blob is too short, altered, or sealed under another key or other
// associated data. No reason is given on purpose: each caller has its own error for it.
std::optional<SecretBytes> open_blob(
    SecretKey const& key, std::span<std::uint8_t const> blob, std::span<std::uint8_t const> associated_data);
