#pragma once

#include <cstdint>
#include <span>
#include <string>

// Z85 text of bytes whose count is a multiple of four: each big-endian 32-bit group as five characters.
std::string z85_encode(std::span<std::uint8_t const> bytes);

// The per-process key of the bridge: 16 random bytes as 20 characters of Z85.
std::string make_invoke_key();
