#pragma once

#include <cstdint>
#include <string>

// A count as German texts write it: thousands parted by a dot ("1.000.000").
std::string grouped_number(std::uint64_t value);
