/*
 * Turns one Royal TS connection object into a stored connection, with its port, settings, folder
 * and credential. Folders and credentials are found through ImportMaps, so they must have been
 * entered there before the connections that refer to them. A reference that leads nowhere leaves
 * its field unset and does not fail the import; only a failed save does. A credential made from a
 * bare user name is added to the maps, so later connections reuse it.
 */
#include "import/royal_import.h"

#include "inventory/inventory.h"

#include <fmt/format.h>

namespace {

std::optional<std::string_view> first_prop(
    RoyalObject const& object, std::string_view name, std::string_view fallback)
{
    // A blank first property counts as absent and gives way to the fallback.
    if (auto const value = royal_prop(object, name))
        return value;
    return royal_prop(object, fallback);
}

std::optional<bool> first_truth(RoyalObject const& object, std::string_view name, std::string_view fallback)
{
    // An explicit false is a value too and keeps the fallback from being asked.
    if (auto const value = royal_truth(object, name))
        return value;
    return royal_truth(object, fallback);
}

// The user-name credential of a bare user name, shared by every connection with the same name in
// any letter case; the first spelling names it.
Result<std::optional<std::string>> user_name_credential(Store& store, ImportMaps& maps,
    RoyalObject const& object, std::string const& tenant_id, ImportResult& result)
{
    auto const user = first_prop(object, "CredentialUsername", "UserName");
    if (!user)
        return std::nullopt;
    auto key = unicode_lower(*user);
    if (auto const found = maps.by_user_name.find(key); found != maps.by_user_name.end())
        return found->second;
    Credential credential;
    credential.tenant_id = tenant_id;
    credential.name = fmt::format("Import: {}", *user);
    credential.username = std::string(*user);
    credential.kind = CredentialKind::Password;
    credential.notes = "Aus Royal TS importiert – Passwort wird beim ersten Verbinden abgefragt.";
    // Counted and entered in the map only after the save succeeded, so no later connection can
    // refer to a credential that was not stored.
    auto const saved = TRY(store_save_credential(store, std::move(credential), KeepSecret {}));
    ++result.credentials;
    maps.by_user_name.emplace(std::move(key), saved.id);
    return saved.id;
}

} // namespace

int credential_mode(RoyalObject const& object)
{
    // A single digit from 0 to 4 is taken as it stands. Anything else, such as "7" or "12", is
    // ignored and the mode follows from the properties present.
    if (auto const mode = royal_prop(object, "CredentialMode");
        mode && mode->size() == 1 && (*mode)[0] >= '0' && (*mode)[0] <= '4')
        return (*mode)[0] - '0';
    // The order sets the precedence: an object with both an ID and a name is resolved by ID.
    // UserName is not looked at, so alone it does not lead to mode 2.
    if (royal_prop(object, "CredentialId") || royal_prop(object, "CredentialID"))
        return 3;
    if (royal_prop(object, "CredentialName"))
        return 4;
    if (royal_prop(object, "CredentialUsername"))
        return 2;
    return 1;
}

std::optional<std::string> resolve_credential_ref(RoyalObject const& object, ImportMaps const& maps)
{
    auto const mode = credential_mode(object);
    if (mode == 3) {
        auto const id = first_prop(object, "CredentialId", "CredentialID");
        if (!id)
            return std::nullopt;
        // IDs must match exactly, while names are looked up in lower case, so the keys of
        // credential_by_name must have been made with unicode_lower.
        auto const found = maps.credential_by_id.find(std::string(*id));
        if (found == maps.credential_by_id.end())
            return std::nullopt;
        return found->second;
    }
    if (mode == 4) {
        auto const name = royal_prop(object, "CredentialName");
        if (!name)
            return std::nullopt;
        auto const found = maps.credential_by_name.find(unicode_lower(*name));
        if (found == maps.credential_by_name.end())
            return std::nullopt;
        return found->second;
    }
    return std::nullopt;
}

std::optional<std::uint16_t> royal_port(RoyalObject const& object, Protocol protocol)
{
    auto text = first_prop(object, "Port", "RDPPort");
    if (!text)
        return std::nullopt;
    auto digits = *text;
    // One leading plus is accepted, so "+2222" gives 2222; a minus or an inner blank makes the
    // port unset.
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    if (digits.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    for (char const c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Checked after each digit, so the value is at most 65535 before the next multiplication
        // and cannot overflow, however long the text is.
        if (value > 65535)
            return std::nullopt;
    }
    if (value == 0 || value > 65535)
        return std::nullopt;
    auto const port = static_cast<std::uint16_t>(value);
    // The default port is left unset, just like a missing or unusable one.
    if (port == default_port(protocol))
        return std::nullopt;
    return port;
}

SettingsMap royal_settings(RoyalObject const& object, Protocol protocol)
{
    // Only settings the object states are entered; an absent property adds no key, which keeps it
    // distinct from an explicit false.
    SettingsMap settings;
    if (protocol == Protocol::Web) {
        if (auto const ignore = royal_truth(object, "IgnoreCertificateErrors"))
            settings["ignoreCertErrors"] = *ignore;
        return settings;
    }
    if (protocol != Protocol::Rdp)
        return settings;

    auto const width = royal_prop(object, "DesktopWidth");
    auto const height = royal_prop(object, "DesktopHeight");
    // Both sides are needed and neither may be "0": 1920 and 1080 give "1920x1080".
    if (width && height && *width != "0" && *height != "0")
        settings["resolution"] = fmt::format("{}x{}", *width, *height);
    if (auto const smart = first_truth(object, "SmartReconnect", "SmartSizing"))
        settings["smartSizing"] = *smart;
    if (auto const admin = first_truth(object, "ConsoleSession", "AdminMode"))
        settings["adminSession"] = *admin;
    for (auto const& [key, source] : { std::pair { "redirectClipboard", "RedirectClipboard" },
             std::pair { "redirectDrives", "RedirectDrives" },
             std::pair { "redirectPrinters", "RedirectPrinters" } })
        if (auto const value = royal_truth(object, source))
            settings[key] = *value;
    if (auto const gateway = royal_prop(object, "GatewayHostName");
        gateway && royal_prop(object, "GatewayUsageMethod") != "0")
        settings["gatewayHost"] = std::string(*gateway);
    if (auto const domain = first_prop(object, "CredentialDomain", "Domain"))
        settings["domain"] = std::string(*domain);
    return settings;
}

Result<void> import_royal_connection(Store& store, ImportMaps& maps, RoyalObject const& object,
    Protocol protocol, Credential const* chosen, ImportResult& result)
{
    Connection connection;
    connection.tenant_id = result.tenant_id;
    if (auto const parent = royal_prop(object, "ParentID"))
        if (auto const folder = maps.folders.find(std::string(*parent)); folder != maps.folders.end())
            connection.folder_id = folder->second;
    connection.name = std::string(royal_prop(object, "Name").value_or("(ohne Namen)"));
    connection.protocol = protocol;
    auto host = first_prop(object, "URI", "Host");
    if (!host)
        host = royal_prop(object, "ComputerName");
    connection.host = std::string(host.value_or(""));
    connection.port = royal_port(object, protocol);
    connection.settings = royal_settings(object, protocol);
    connection.notes = std::string(first_prop(object, "Description", "Notes").value_or(""));
    connection.favorite = first_truth(object, "IsFavorite", "Favorite").value_or(false);

    auto const mode = credential_mode(object);
    // A key suits only ssh and sftp; a password also rdp and vnc.
    auto const limit = chosen && chosen->kind == CredentialKind::Key ? 2 : 4;
    // Compares the enum's numeric order, so ssh and sftp must stay below 2, rdp and vnc below 4.
    // If the chosen credential does not suit, as a key for rdp, or the mode is 2, the object's own
    // reference decides.
    if (chosen && mode != 2 && static_cast<int>(protocol) < limit)
        connection.credential_id = chosen->id;
    else
        connection.credential_id = resolve_credential_ref(object, maps);
    // resolve_credential_ref yields nothing for mode 2, so this is where such a connection gets
    // its credential, or stays without one if it names no user.
    if (mode == 2 && !connection.credential_id)
        connection.credential_id = TRY(user_name_credential(store, maps, object, result.tenant_id, result));

    TRY(store_save_connection(store, std::move(connection)));
    ++result.connections;
    return {};
}
