/*
 * Encodes bytes as Z85 text and builds the bridge's key from libsodium's random bytes that way,
 * wiping the raw bytes afterwards.
 */
#include "shell/bridge/invoke_key.h"

#include <array>
#include <sodium.h>

std::string z85_encode(std::span<std::uint8_t const> bytes)
{
    static constexpr char alphabet[]
        = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    std::string text;
    // Only whole groups of four are encoded; bytes past the last one add nothing to the text.
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        std::uint32_t value = (std::uint32_t { bytes[i] } << 24) | (std::uint32_t { bytes[i + 1] } << 16)
            | (std::uint32_t { bytes[i + 2] } << 8) | bytes[i + 3];
        char group[5];
        // The remainder gives the lowest digit first, so the group is filled from its end: a value
        // of 86 is 1 * 85 + 1 and becomes "00011".
        for (int digit = 4; digit >= 0; --digit) {
            group[digit] = alphabet[value % 85];
            value /= 85;
        }
        text.append(group, 5);
    }
    return text;
}

std::string make_invoke_key()
{
    std::array<std::uint8_t, 16> bytes;
    randombytes_buf(bytes.data(), bytes.size());
    std::string key = z85_encode(bytes);
    sodium_memzero(bytes.data(), bytes.size());
    return key;
}
