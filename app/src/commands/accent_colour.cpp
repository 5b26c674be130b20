/*
 * Turns the accent setting into a border colour text.
 */
#include "commands/accent_colour.h"

#include <fmt/format.h>

std::optional<std::string> accent_border_colour(AccentSetting const& setting)
{
    if (setting.color_prevalence != 1u || !setting.accent_color)
        return std::nullopt;
    // The lowest byte comes first: 0xff112233 gives "#332211", and the alpha byte is dropped.
    auto const colour = *setting.accent_color;
    return fmt::format("#{:02x}{:02x}{:02x}", colour & 0xffu, (colour >> 8) & 0xffu, (colour >> 16) & 0xffu);
}

AccentSetting system_accent_setting()
{
    return {};
}
