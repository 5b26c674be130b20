#pragma once

#include "records/records.h"
#include "vault/session_login.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The RDP settings of a connection; an absent key or one of another JSON type takes the default.
struct RdpSettings {
    std::optional<std::pair<std::uint32_t, std::uint32_t>> fixed_size; // none: "fit"
    std::optional<std::string> domain;
    std::uint64_t color_depth = 32;
    bool smart_sizing = true;
    bool nla = true;
    bool admin_session = false;
    bool redirect_clipboard = true;
    bool redirect_drives = false;
    bool redirect_printers = false;
    bool redirect_audio = true;
    std::optional<std::string> gateway_host;
    std::uint64_t keyboard_hook = 2;
};

RdpSettings read_rdp_settings(SettingsMap const& settings);

// "WxH" with decimal unsigned 32-bit parts (one leading "+" allowed), each at least 200; none for
// "fit" and for every text that is not of that form.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_resolution(std::string_view text);

// The desktop size sent at opening: the fixed size, else the panel's device size (at least 200),
// at most 8192; the width even.
std::int32_t desktop_width(RdpSettings const& settings, std::int32_t panel_width);
std::int32_t desktop_height(RdpSettings const& settings, std::int32_t panel_height);

// UserName and Domain from the log-in's user name and the domain setting.
struct RdpUser {
    std::optional<std::string> user_name;
    std::optional<std::string> domain;
    bool operator==(RdpUser const&) const = default;
};
RdpUser rdp_user(std::optional<std::string_view> login_user, std::optional<std::string> const& domain);
