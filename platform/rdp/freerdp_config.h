#pragma once

#include "rdp/freerdp_properties.h"

#include <freerdp/settings.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// What the worker connects with, copied from the control's properties at "Connect".
struct FreeRdpConfig {
    std::string server;
    std::uint32_t port = 3389;
    std::optional<std::string> user;
    std::optional<std::string> domain;
    std::optional<SecretString> password;
    std::uint32_t width = 1024;
    std::uint32_t height = 768;
    std::uint32_t color_depth = 32;
    bool nla = true;
    bool clipboard = true;
    bool drives = false;
    bool printers = false;
    bool audio = true;
    bool admin_session = false;
    bool auto_reconnect = true;
    std::uint32_t max_reconnect = 20;
    std::uint32_t keyboard_layout = 0; // a Windows keyboard layout id such as 0x407; 0: the server's own
    std::optional<std::string> gateway;
    bool gateway_same_credentials = false;
    std::filesystem::path config_dir;
};

// The configuration a connect takes from the properties of the control and its settings objects.
FreeRdpConfig freerdp_config(FreeRdpPropertyBag const& top, FreeRdpPropertyBag const& advanced,
    FreeRdpPropertyBag const& transport, std::filesystem::path const& config_dir);

// Writes the configuration into FreeRDP's settings.
void apply_freerdp_settings(rdpSettings* settings, FreeRdpConfig const& config);

// FreeRDP keeps its own copies of the passwords; they are wiped before its settings are freed.
void wipe_freerdp_passwords(rdpSettings* settings);
