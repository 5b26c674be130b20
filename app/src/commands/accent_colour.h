#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The desktop's window-accent setting: whether accent colours show on title bars and borders, and the
// colour (lowest byte red, then green, then blue, highest byte alpha). A value that cannot be read is
// absent.
struct AccentSetting {
    std::optional<std::uint32_t> color_prevalence;
    std::optional<std::uint32_t> accent_color;
};

// "#rrggbb" in lower-case hex when the accent is switched on (prevalence exactly 1) and its colour is
// known; none otherwise.
std::optional<std::string> accent_border_colour(AccentSetting const& setting);

// This platform's setting. Linux desktops have no such setting, so both values are absent.
AccentSetting system_accent_setting();
