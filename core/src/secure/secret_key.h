#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// A 32-byte symmetric key (the vault's data key, a password key, the protector key). The bytes live on
// guarded pages of their own (locked, left out of core dumps) and are wiped when the key dies; a
// moved-from key holds no bytes and reads as zeros.
class SecretKey {
public:
    static constexpr std::size_t length = 32;

    // All-zero key; only a placeholder until real bytes are written through data().
    SecretKey();
    // Fresh bytes from the system's cryptographic random generator.
    static SecretKey random();
    // A copy of exactly 32 bytes; none for any other length.
    static std::optional<SecretKey> from_bytes(std::span<std::uint8_t const> bytes);

    SecretKey(SecretKey&& other) noexcept;
    SecretKey& operator=(SecretKey&& other) noexcept;
    SecretKey(SecretKey const&) = delete;
    SecretKey& operator=(SecretKey const&) = delete;
    ~SecretKey();

    std::span<std::uint8_t const, length> bytes() const;
    std::uint8_t* data();

    void wipe();

private:
    void release();

    std::uint8_t* m_bytes = nullptr;
};
