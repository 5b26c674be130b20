#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The bytes of a text, for the byte-oriented cipher and key functions; no copy.
inline std::span<std::uint8_t const> byte_view(std::string_view text)
{
    return { reinterpret_cast<std::uint8_t const*>(text.data()), text.size() };
}
