#include "secure/secret_key.h"

#include "secure/sodium_ready.h"

#include <algorithm>
#include <sodium.h>

SecretKey SecretKey::random()
{
    SecretKey key;
    sodium_ready();
    randombytes_buf(key.m_bytes.data(), key.m_bytes.size());
    return key;
}

std::optional<SecretKey> SecretKey::from_bytes(std::span<std::uint8_t const> bytes)
{
    if (bytes.size() != length)
        return std::nullopt;
    SecretKey key;
    std::ranges::copy(bytes, key.m_bytes.begin());
    return key;
}

SecretKey::SecretKey(SecretKey&& other) noexcept
    : m_bytes(other.m_bytes)
{
    other.wipe();
}

SecretKey& SecretKey::operator=(SecretKey&& other) noexcept
{
    if (this == &other)
        return *this;
    m_bytes = other.m_bytes;
    other.wipe();
    return *this;
}

SecretKey::~SecretKey()
{
    wipe();
}

void SecretKey::wipe()
{
    sodium_memzero(m_bytes.data(), m_bytes.size());
}
