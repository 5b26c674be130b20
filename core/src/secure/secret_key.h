#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// A 32-byte symmetric key (the vault's data key, a password key, the protector key). The bytes live
// inside the object and are wiped when it dies or is moved from, so a key never lingers in memory
// that has been handed back.
class SecretKey {
public:
    static constexpr std::size_t length = 32;

    // All-zero key; only a placeholder until real bytes are written through data().
    SecretKey() = default;
    // Fresh bytes from the system's cryptographic random generator.
    static SecretKey random();
    // A copy of exactly 32 bytes; none for any other length.
    static std::optional<SecretKey> from_bytes(std::span<std::uint8_t const> bytes);

    SecretKey(SecretKey&& other) noexcept;
    SecretKey& operator=(SecretKey&& other) noexcept;
    SecretKey(SecretKey const&) = delete;
    SecretKey& operator=(SecretKey const&) = delete;
    ~SecretKey();

    std::span<std::uint8_t const, length> bytes() const { return m_bytes; }
    std::uint8_t* data() { return m_bytes.data(); }

    void wipe();

private:
    std::array<std::uint8_t, length> m_bytes {};
};
