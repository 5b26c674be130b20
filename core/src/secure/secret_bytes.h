#pragma once

#include "secure/wiping_allocator.h"

#include <cstdint>
#include <vector>

// Key material and other secret bytes; wiped on release and on every reallocation.
using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;
