#include "inventory/inventory.h"

#include <algorithm>
#include <charconv>

namespace {

// One or more digits after at most one "+"; anything else, an overflow included, is no number.
std::optional<std::uint64_t> parse_digits(std::string_view text)
{
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::uint64_t setting_number(SettingsMap const& settings, std::string_view key, std::uint64_t fallback)
{
    auto const found = settings.find(key);
    if (found == settings.end())
        return fallback;
    auto const& value = found->second;
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    // A value built in code rather than parsed may hold a non-negative number as signed.
    if (value.is_number_integer())
        return value.get<std::int64_t>() >= 0 ? static_cast<std::uint64_t>(value.get<std::int64_t>())
                                              : fallback;
    if (value.is_string())
        return parse_digits(value.get_ref<std::string const&>()).value_or(fallback);
    return fallback;
}
