/*
 * Turns a connection's stored settings, its log-in name and the panel's size into the values for
 * an RDP session. read_rdp_settings fills an RdpSettings, whose fixed size, when there is one,
 * desktop_width and desktop_height prefer over the panel's. Nothing here keeps state or reports an
 * error: an unusable flag, text or resolution ends as a default or as no value.
 */
#include "rdp/rdp_settings.h"

#include "inventory/inventory.h"

#include <algorithm>
#include <charconv>

namespace {

// Nothing is converted: a flag stored as the text "true" or the number 1 counts as absent and
// gives the fallback.
bool flag_setting(SettingsMap const& settings, std::string_view key, bool fallback)
{
    auto found = settings.find(key);
    if (found == settings.end() || !found->second.is_boolean())
        return fallback;
    return found->second.get<bool>();
}

// A non-empty text setting, unchanged.
std::optional<std::string> text_setting(SettingsMap const& settings, std::string_view key)
{
    auto found = settings.find(key);
    if (found == settings.end() || !found->second.is_string())
        return std::nullopt;
    auto text = found->second.get<std::string>();
    if (text.empty())
        return std::nullopt;
    return text;
}

std::optional<std::uint32_t> parse_dimension(std::string_view text)
{
    if (text.starts_with('+'))
        text.remove_prefix(1);
    // Checked after the one "+" is gone, so "+", "++5" and "-5" all give none.
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint32_t value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone can still overflow: 4294967296 gives an error here, not a wrapped value.
    if (error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_resolution(std::string_view text)
{
    // Splits at the first "x"; in "800x600x2" the height part is "600x2", which the digit check
    // refuses.
    auto const x = text.find('x');
    if (x == std::string_view::npos)
        return std::nullopt;
    auto const width = parse_dimension(text.substr(0, x));
    auto const height = parse_dimension(text.substr(x + 1));
    if (!width || !height)
        return std::nullopt;
    // A small part is raised, not refused: "100x900" gives 200 by 900.
    return std::pair { std::max(*width, 200u), std::max(*height, 200u) };
}

RdpSettings read_rdp_settings(SettingsMap const& settings)
{
    RdpSettings read;
    if (auto resolution = text_setting(settings, "resolution"))
        read.fixed_size = parse_resolution(*resolution);
    read.domain = text_setting(settings, "domain");
    read.color_depth = setting_number(settings, "colorDepth", 32);
    read.smart_sizing = flag_setting(settings, "smartSizing", true);
    read.nla = flag_setting(settings, "nla", true);
    read.admin_session = flag_setting(settings, "adminSession", false);
    read.redirect_clipboard = flag_setting(settings, "redirectClipboard", true);
    read.redirect_drives = flag_setting(settings, "redirectDrives", false);
    read.redirect_printers = flag_setting(settings, "redirectPrinters", false);
    read.redirect_audio = flag_setting(settings, "redirectAudio", true);
    read.gateway_host = text_setting(settings, "gatewayHost");
    read.keyboard_hook = std::min<std::uint64_t>(setting_number(settings, "keyboardHook", 2), 2);
    return read;
}

std::int32_t desktop_width(RdpSettings const& settings, std::int32_t panel_width)
{
    // Both branches meet as unsigned 32-bit, so the minimum of 200 also keeps a negative panel
    // width from turning into a huge one. A fixed width may exceed the signed range, hence 64 bits
    // until the cap.
    std::int64_t width = settings.fixed_size ? settings.fixed_size->first : std::max(panel_width, 200);
    width = std::min<std::int64_t>(width, 8192);
    // Clears the lowest bit: 1367 becomes 1366.
    return static_cast<std::int32_t>(width & ~std::int64_t { 1 });
}

std::int32_t desktop_height(RdpSettings const& settings, std::int32_t panel_height)
{
    std::int64_t height = settings.fixed_size ? settings.fixed_size->second : std::max(panel_height, 200);
    return static_cast<std::int32_t>(std::min<std::int64_t>(height, 8192));
}

RdpUser rdp_user(std::optional<std::string_view> login_user, std::optional<std::string> const& domain)
{
    if (!login_user)
        return { std::nullopt, domain };
    // A domain typed before the first backslash wins over the setting, even an empty one: "\anna"
    // gives user "anna" and an empty domain.
    if (auto slash = login_user->find('\\'); slash != std::string_view::npos)
        return { std::string(login_user->substr(slash + 1)), std::string(login_user->substr(0, slash)) };
    return { std::string(*login_user), domain };
}
