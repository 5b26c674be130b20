#pragma once

#include <cstdint>

// A CSS length of the calling window's page in device pixels: round(css × scale), halves away from
// zero, saturated to the 32-bit range; not-a-number gives 0. scale is the window's GTK scale factor
// times the page's zoom.
std::int32_t device_pixels(double css, double scale);
