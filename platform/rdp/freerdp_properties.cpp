/*
 * Stores the settings a caller puts by name and reads them back typed. A put is checked against
 * the name list the bag was built with, but the value's type is not, so an unsuitable type shows
 * only when number, flag, text or secret converts it. Those readers look at stored values alone,
 * so a name missing from the list reads just like one that was never put.
 */
#include "rdp/freerdp_properties.h"

#include <fmt/format.h>

FreeRdpMembers const& freerdp_top_members()
{
    // Built on the first call and kept until the program ends, which the bag needs since it holds
    // the list by reference. Names match by exact case.
    static FreeRdpMembers const members { "Server", "UserName", "Domain", "DesktopWidth", "DesktopHeight",
        "ColorDepth" };
    return members;
}

FreeRdpMembers const& freerdp_advanced_members()
{
    static FreeRdpMembers const members { "RDPPort", "ClearTextPassword", "EnableCredSspSupport",
        "SmartSizing", "RedirectClipboard", "RedirectDrives", "RedirectPrinters", "ConnectToAdministerServer",
        "AudioRedirectionMode", "EnableAutoReconnect", "MaxReconnectAttempts", "AuthenticationLevel",
        "ContainerHandledFullScreen", "GrabFocusOnConnect", "DisplayConnectionBar", "allowBackgroundInput" };
    return members;
}

FreeRdpMembers const& freerdp_secured_members()
{
    static FreeRdpMembers const members { "KeyboardHookMode" };
    return members;
}

FreeRdpMembers const& freerdp_transport_members()
{
    static FreeRdpMembers const members { "GatewayHostname", "GatewayUsageMethod",
        "GatewayProfileUsageMethod", "GatewayCredSharing" };
    return members;
}

FreeRdpMembers const& freerdp_prompt_members()
{
    static FreeRdpMembers const members { "PromptForCredentials", "ShowRedirectionWarningDialog",
        "WarnAboutPrinterRedirection", "AllowCredentialSaving", "AllowPromptingForCredentials" };
    return members;
}

RdpError unknown_member(std::string_view name)
{
    return { rdp_error::unknown_name, fmt::format("Unbekannter Name: {}", name) };
}

RdpResult<RdpValue> FreeRdpPropertyBag::get(std::string_view name)
{
    auto found = m_values.find(name);
    // A listed name that was never put fails here too: the bag has no default values.
    if (found == m_values.end())
        return std::unexpected(unknown_member(name));
    return rdp_value_copy(found->second);
}

RdpResult<void> FreeRdpPropertyBag::put(std::string_view name, RdpValue value)
{
    if (!m_members.contains(name))
        return std::unexpected(unknown_member(name));
    m_values.insert_or_assign(std::string(name), std::move(value));
    return {};
}

// Settings objects have no methods, so a call fails even for a listed property name.
RdpResult<RdpValue> FreeRdpPropertyBag::call(std::string_view name, std::vector<RdpValue>)
{
    return std::unexpected(unknown_member(name));
}

std::optional<std::int32_t> FreeRdpPropertyBag::number(std::string_view name) const
{
    auto found = m_values.find(name);
    return found == m_values.end() ? std::nullopt : rdp_value_to_int32(found->second);
}

bool FreeRdpPropertyBag::flag(std::string_view name, bool fallback) const
{
    auto found = m_values.find(name);
    if (found == m_values.end())
        return fallback;
    // The fallback stands only for a name never put. A stored value that does not convert to a
    // number reads as false, even with a fallback of true.
    if (auto const* value = std::get_if<bool>(&found->second))
        return *value;
    return rdp_value_to_int32(found->second).value_or(0) != 0;
}

std::optional<std::string> FreeRdpPropertyBag::text(std::string_view name) const
{
    auto found = m_values.find(name);
    return found == m_values.end() ? std::nullopt : rdp_value_to_text(found->second);
}

std::optional<SecretString> FreeRdpPropertyBag::secret(std::string_view name) const
{
    auto found = m_values.find(name);
    if (found == m_values.end())
        return std::nullopt;
    if (auto const* value = std::get_if<SecretString>(&found->second))
        return SecretString(value->view());
    // A password put as plain text is accepted as well; other types give nothing.
    if (auto const* value = std::get_if<std::string>(&found->second))
        return SecretString(*value);
    return std::nullopt;
}
