#pragma once

#include <cstdint>

// Sets any bit rate on a terminal through termios2 (BOTHER); 0 or the errno of the failure.
int set_any_serial_rate(int fd, std::uint32_t rate);
