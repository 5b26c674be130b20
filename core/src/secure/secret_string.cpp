#include "secure/secret_string.h"

#include <sodium.h>

SecretString::SecretString(std::string_view text)
{
    if (text.empty())
        return;
    m_chars.reserve(text.size() + 1);
    m_chars.assign(text.begin(), text.end());
    m_chars.push_back('\0');
}

SecretString SecretString::take(std::string& source)
{
    SecretString secret(source);
    wipe_string(source);
    return secret;
}

SecretString::SecretString(SecretString&& other) noexcept
    : m_chars(std::move(other.m_chars))
{
    other.m_chars.clear();
}

SecretString& SecretString::operator=(SecretString&& other) noexcept
{
    if (this == &other)
        return *this;
    clear();
    m_chars.swap(other.m_chars);
    return *this;
}

void SecretString::clear()
{
    sodium_memzero(m_chars.data(), m_chars.size());
    // Swapping with an empty vector frees (and so wipes again) the buffer instead of keeping it.
    std::vector<char, GuardedAllocator<char>>().swap(m_chars);
}

void wipe_string(std::string& text)
{
    // resize() up to the capacity never reallocates, so the whole buffer is ours to wipe.
    text.resize(text.capacity());
    sodium_memzero(text.data(), text.size());
    text.clear();
}
