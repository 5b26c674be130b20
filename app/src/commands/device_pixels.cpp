#include "commands/device_pixels.h"

#include <cmath>
#include <limits>

std::int32_t device_pixels(double css, double scale)
{
    double const value = std::round(css * scale);
    if (std::isnan(value))
        return 0;
    // Compared as doubles: both limits are exact there, and the cast below is defined only in range.
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

double page_scale(double zoom, double font_dpi)
{
    constexpr double unscaled_dpi = 96;
    return font_dpi > 0 ? zoom * font_dpi / unscaled_dpi : zoom;
}
