#pragma once

#include "secure/guarded_allocator.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A move-only text holder for passwords, passphrases and decrypted secrets. The characters live in a
// vector on guarded pages (left out of core dumps, wiped when released) rather than a std::string,
// whose small-string buffer would escape any allocator. A non-empty buffer ends in a NUL so c_str()
// can go straight to C libraries.
class SecretString {
public:
    SecretString() = default;
    explicit SecretString(std::string_view text);
    // Copies a plain string (for example one parsed by nlohmann) and wipes the source.
    static SecretString take(std::string& source);

    SecretString(SecretString&& other) noexcept;
    SecretString& operator=(SecretString&& other) noexcept;
    SecretString(SecretString const&) = delete;
    SecretString& operator=(SecretString const&) = delete;
    ~SecretString() = default;

    std::string_view view() const { return { c_str(), size() }; }
    char const* c_str() const { return m_chars.empty() ? "" : m_chars.data(); }
    std::size_t size() const { return m_chars.empty() ? 0 : m_chars.size() - 1; }
    bool empty() const { return size() == 0; }

    // Wipes the text; the holder stays usable and empty.
    void clear();

private:
    std::vector<char, GuardedAllocator<char>> m_chars;
};

// Wipes a plain string's whole buffer (the small-string buffer too) and leaves it empty. For the
// places where a library hands a secret over as std::string (for nlohmann: get_ref<std::string&>()).
void wipe_string(std::string& text);
