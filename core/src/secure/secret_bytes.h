#pragma once

#include "secure/guarded_allocator.h"

#include <cstdint>
#include <vector>

// Key material and other secret bytes, on pages left out of core dumps; wiped on release and on every
// reallocation.
using SecretBytes = std::vector<std::uint8_t, GuardedAllocator<std::uint8_t>>;
