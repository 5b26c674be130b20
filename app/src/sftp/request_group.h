#pragma once

#include <cstdint>

// The requests of one transfer, which its cancel fails together; 0 belongs to no group.
using RequestGroup = std::uint64_t;
// The group of the requests a user waits on (a listing): while one is out, no bulk data is asked for or
// handed on, so that its answer and the requests after it wait behind no more than what was already on
// the way. It is never cancelled.
constexpr RequestGroup foreground_group = ~RequestGroup { 0 };
