/*
 * Builds record ids from the clock and libsodium's random generator, and cuts short tokens from
 * their random end.
 */
#include "store/store.h"

#include <sodium.h>

std::string new_record_id()
{
    // sodium_init is idempotent and thread-safe; it seeds the generator behind randombytes_buf.
    [[maybe_unused]] static int const sodium_ready = sodium_init();

    std::array<std::uint8_t, 16> bytes {};
    randombytes_buf(bytes.data(), bytes.size());
    auto const millis = static_cast<std::uint64_t>(now_millis());
    // Highest byte first, so ids from different milliseconds sort as text by time.
    for (int i = 0; i < 6; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(millis >> (8 * (5 - i)));
    // Sets the version digit and keeps the low four random bits: 0xab becomes 0x7b.
    bytes[6] = static_cast<std::uint8_t>(0x70 | (bytes[6] & 0x0f));
    bytes[8] = static_cast<std::uint8_t>(0x80 | (bytes[8] & 0x3f));

    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += hex[bytes[i] >> 4];
        text += hex[bytes[i] & 0x0f];
    }
    return text;
}

std::string short_random_token()
{
    auto const id = new_record_id();
    // These digits come from bytes 12 to 15, clear of hyphens, time and fixed bits.
    return { id.rbegin(), id.rbegin() + 8 };
}
