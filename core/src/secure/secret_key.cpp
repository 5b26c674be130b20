/*
 * Manages the single guarded allocation behind a SecretKey. Ownership moves by handing over the
 * pointer, so a null pointer marks a moved-from key, and the methods here accept that state.
 */
#include "secure/secret_key.h"

#include "secure/guarded_allocator.h"
#include "secure/sodium_ready.h"

#include <algorithm>
#include <array>
#include <sodium.h>
#include <utility>

namespace {

std::uint8_t* new_key_bytes()
{
    auto* bytes = GuardedAllocator<std::uint8_t> {}.allocate(SecretKey::length);
    // sodium_malloc fills new memory with a fixed non-zero pattern, so the zeros have to be
    // written explicitly.
    sodium_memzero(bytes, SecretKey::length);
    return bytes;
}

constexpr std::array<std::uint8_t, SecretKey::length> no_bytes {};

} // namespace

SecretKey::SecretKey()
    : m_bytes(new_key_bytes())
{
}

SecretKey SecretKey::random()
{
    SecretKey key;
    sodium_ready();
    randombytes_buf(key.m_bytes, length);
    return key;
}

std::optional<SecretKey> SecretKey::from_bytes(std::span<std::uint8_t const> bytes)
{
    if (bytes.size() != length)
        return std::nullopt;
    SecretKey key;
    std::ranges::copy(bytes, key.m_bytes);
    return key;
}

SecretKey::SecretKey(SecretKey&& other) noexcept
    : m_bytes(std::exchange(other.m_bytes, nullptr))
{
}

SecretKey& SecretKey::operator=(SecretKey&& other) noexcept
{
    // Without this check, a self-move would release the key's own bytes and lose them.
    if (this == &other)
        return *this;
    release();
    m_bytes = std::exchange(other.m_bytes, nullptr);
    return *this;
}

SecretKey::~SecretKey()
{
    release();
}

std::span<std::uint8_t const, SecretKey::length> SecretKey::bytes() const
{
    // A moved-from key points at the static array, so the span is never built on null.
    return std::span<std::uint8_t const, length>(m_bytes ? m_bytes : no_bytes.data(), length);
}

std::uint8_t* SecretKey::data()
{
    // Makes a moved-from key writable again with a new allocation.
    if (!m_bytes)
        m_bytes = new_key_bytes();
    return m_bytes;
}

// Keeps the allocation for reuse, unlike release().
void SecretKey::wipe()
{
    if (m_bytes)
        sodium_memzero(m_bytes, length);
}

void SecretKey::release()
{
    if (m_bytes)
        GuardedAllocator<std::uint8_t> {}.deallocate(std::exchange(m_bytes, nullptr), length);
}
