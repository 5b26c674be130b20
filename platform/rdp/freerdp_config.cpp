/*
 * Turns the control's properties into a plain FreeRdpConfig and that into FreeRDP's settings.
 * freerdp_config reads the three property bags and fills in defaults, so that later steps need no
 * property access; apply_freerdp_settings writes the result and adds the drive and printer
 * channels. wipe_freerdp_passwords comes last, when the connection no longer needs its passwords.
 */
#include "rdp/freerdp_config.h"

#include <freerdp/client/cmdline.h>
#include <glib.h>

#include <algorithm>
#include <cstring>

// An unset user, domain, password or gateway stays empty, so that it can be told from one set on
// purpose. keyboard_layout is not filled here; the control sets it afterwards.
FreeRdpConfig freerdp_config(FreeRdpPropertyBag const& top, FreeRdpPropertyBag const& advanced,
    FreeRdpPropertyBag const& transport, std::filesystem::path const& config_dir)
{
    FreeRdpConfig config;
    config.server = top.text("Server").value_or("");
    config.user = top.text("UserName");
    config.domain = top.text("Domain");
    config.width = static_cast<std::uint32_t>(top.number("DesktopWidth").value_or(1024));
    config.height = static_cast<std::uint32_t>(top.number("DesktopHeight").value_or(768));
    config.color_depth = static_cast<std::uint32_t>(top.number("ColorDepth").value_or(32));
    config.port = static_cast<std::uint32_t>(advanced.number("RDPPort").value_or(3389));
    config.password = advanced.secret("ClearTextPassword");
    config.nla = advanced.flag("EnableCredSspSupport", true);
    config.clipboard = advanced.flag("RedirectClipboard", true);
    config.drives = advanced.flag("RedirectDrives", false);
    config.printers = advanced.flag("RedirectPrinters", false);
    // Mode 0 plays the sound on this side and is also the default; other modes turn playback off.
    config.audio = advanced.number("AudioRedirectionMode").value_or(0) == 0;
    config.admin_session = advanced.flag("ConnectToAdministerServer", false);
    config.auto_reconnect = advanced.flag("EnableAutoReconnect", true);
    // Clamped before the cast: -1 becomes 0 retries and not 4294967295.
    config.max_reconnect
        = static_cast<std::uint32_t>(std::max(advanced.number("MaxReconnectAttempts").value_or(20), 0));
    config.gateway = transport.text("GatewayHostname");
    config.gateway_same_credentials = transport.number("GatewayCredSharing").value_or(0) != 0;
    config.config_dir = config_dir;
    return config;
}

void apply_freerdp_settings(rdpSettings* settings, FreeRdpConfig const& config)
{
    // Skips an unset value, which leaves FreeRDP's own default in place.
    auto text = [&](size_t id, std::optional<std::string> const& value) {
        if (value)
            freerdp_settings_set_string(settings, id, value->c_str());
    };
    text(FreeRDP_ServerHostname, config.server);
    freerdp_settings_set_uint32(settings, FreeRDP_ServerPort, config.port);
    text(FreeRDP_Username, config.user);
    text(FreeRDP_Domain, config.domain);
    if (config.password)
        freerdp_settings_set_string(settings, FreeRDP_Password, config.password->c_str());
    freerdp_settings_set_uint32(settings, FreeRDP_DesktopWidth, config.width);
    freerdp_settings_set_uint32(settings, FreeRDP_DesktopHeight, config.height);
    freerdp_settings_set_uint32(settings, FreeRDP_ColorDepth, config.color_depth);
    freerdp_settings_set_uint32(settings, FreeRDP_KeyboardLayout, config.keyboard_layout);
    freerdp_settings_set_bool(settings, FreeRDP_NlaSecurity, config.nla);
    // On whatever nla says, so with NLA switched off TLS remains as the one protocol offered.
    freerdp_settings_set_bool(settings, FreeRDP_TlsSecurity, TRUE);
    // Standard RDP security has no certificate to check, so it is never offered.
    freerdp_settings_set_bool(settings, FreeRDP_RdpSecurity, FALSE);
    freerdp_settings_set_bool(settings, FreeRDP_ExtSecurity, FALSE);
    // With ignore, auto-accept and auto-deny all off, a certificate without a stored match goes to
    // the callback and so to the user.
    freerdp_settings_set_bool(settings, FreeRDP_IgnoreCertificate, FALSE);
    freerdp_settings_set_bool(settings, FreeRDP_AutoAcceptCertificate, FALSE);
    freerdp_settings_set_bool(settings, FreeRDP_AutoDenyCertificate, FALSE);
    // FreeRDP keeps its store of known certificates under this folder.
    freerdp_settings_set_string(settings, FreeRDP_ConfigPath, config.config_dir.c_str());
    freerdp_settings_set_bool(settings, FreeRDP_AutoReconnectionEnabled, config.auto_reconnect);
    freerdp_settings_set_uint32(settings, FreeRDP_AutoReconnectMaxRetries, config.max_reconnect);
    freerdp_settings_set_bool(settings, FreeRDP_SupportDynamicChannels, TRUE);
    freerdp_settings_set_bool(settings, FreeRDP_SupportDisplayControl, TRUE);
    freerdp_settings_set_bool(settings, FreeRDP_AudioPlayback, config.audio);
    freerdp_settings_set_bool(settings, FreeRDP_RedirectClipboard, config.clipboard);
    // The console (administrative) session of the server rather than a new one.
    freerdp_settings_set_bool(settings, FreeRDP_ConsoleSession, config.admin_session);
    // Drives and printers both travel over the device channel, so either one switches it on.
    if (config.drives || config.printers)
        freerdp_settings_set_bool(settings, FreeRDP_DeviceRedirection, TRUE);
    if (config.drives) {
        std::string home = g_get_home_dir();
        // The channel type, the name the server shows for the drive, and the local folder behind
        // it.
        char const* drive[] = { "drive", "home", home.c_str() };
        freerdp_client_add_device_channel(settings, 3, const_cast<char**>(drive));
    }
    if (config.printers) {
        freerdp_settings_set_bool(settings, FreeRDP_RedirectPrinters, TRUE);
        char const* printer[] = { "printer" };
        freerdp_client_add_device_channel(settings, 1, const_cast<char**>(printer));
    }
    if (config.gateway) {
        freerdp_settings_set_bool(settings, FreeRDP_GatewayEnabled, TRUE);
        freerdp_settings_set_string(settings, FreeRDP_GatewayHostname, config.gateway->c_str());
        // Goes through the gateway at all times, without trying the server directly first.
        freerdp_settings_set_uint32(settings, FreeRDP_GatewayUsageMethod, TSC_PROXY_MODE_DIRECT);
        // When set, the gateway login uses the server's user name and password.
        freerdp_settings_set_bool(
            settings, FreeRDP_GatewayUseSameCredentials, config.gateway_same_credentials);
    }
}

// Overwrites FreeRDP's strings in place, up to their NUL. They read as empty afterwards, so a
// reconnect with these settings would have no password.
void wipe_freerdp_passwords(rdpSettings* settings)
{
    // The gateway password is wiped too, although apply_freerdp_settings does not write it:
    // FreeRDP can fill it itself when credentials are shared.
    for (size_t id : { size_t { FreeRDP_Password }, size_t { FreeRDP_GatewayPassword } }) {
        // The getter returns FreeRDP's own storage and not a copy, hence the const_cast; an unset
        // password is null and is skipped.
        if (auto* text = const_cast<char*>(freerdp_settings_get_string(settings, id)))
            SecureZeroMemory(text, std::strlen(text));
    }
}
