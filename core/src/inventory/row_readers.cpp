/*
 * Turns the current row of a prepared SELECT into a typed record, reading columns by position.
 * Errors from a column read go up unchanged through TRY, and no partly filled record is returned.
 * Tolerance differs by column: unknown protocol, kind or settings text falls back to a default,
 * while a port outside its range fails the whole row.
 */
#include "inventory/row_readers.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace {

// Every text other than the seven exact names reads as ssh, so an odd row still loads.
Protocol parse_protocol(std::string_view text)
{
    return protocol_from_name(text).value_or(Protocol::Ssh);
}

// A settings text that is not exactly one JSON object reads as no settings, never as an error.
SettingsMap parse_settings(std::string_view text)
{
    SettingsMap settings;
    // Shortcut that spares the JSON parser for a connection without settings.
    if (text == "{}")
        return settings;
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // ends in the empty map below.
    auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object())
        return settings;
    // Going through the underlying object type gives mutable access, so the values can be moved
    // out of the temporary document instead of copied.
    for (auto& [key, value] : parsed.get_ref<nlohmann::json::object_t&>())
        settings.emplace(key, std::move(value));
    return settings;
}

// NULL means no port is set and is not an error. The range check comes before the cast, which
// would otherwise wrap: 65535 passes, while 65536 would silently become 0.
Result<std::optional<std::uint16_t>> read_port(Statement const& row, int column)
{
    auto const port = TRY(row.column_optional_int(column));
    if (!port)
        return std::nullopt;
    if (*port < 0 || *port > 65535)
        return std::unexpected(
            CoreError::db(fmt::format("integer {} out of range at index {}", *port, column)));
    return static_cast<std::uint16_t>(*port);
}

} // namespace

// The indexes are positions in tenant_columns, so inserting a column there shifts each later index
// here.
Result<Tenant> read_tenant_row(Statement const& row)
{
    Tenant tenant;
    tenant.id = TRY(row.column_text(0));
    tenant.name = TRY(row.column_text(1));
    tenant.color = TRY(row.column_optional_text(2));
    tenant.notes = TRY(row.column_text(3));
    tenant.credential_id = TRY(row.column_optional_text(4));
    tenant.sort = TRY(row.column_int(5));
    return tenant;
}

Result<Folder> read_folder_row(Statement const& row)
{
    Folder folder;
    folder.id = TRY(row.column_text(0));
    folder.tenant_id = TRY(row.column_text(1));
    folder.parent_id = TRY(row.column_optional_text(2));
    folder.name = TRY(row.column_text(3));
    folder.notes = TRY(row.column_text(4));
    folder.credential_id = TRY(row.column_optional_text(5));
    folder.sort = TRY(row.column_int(6));
    return folder;
}

Result<Connection> read_connection_row(Statement const& row)
{
    Connection connection;
    connection.id = TRY(row.column_text(0));
    connection.tenant_id = TRY(row.column_text(1));
    connection.folder_id = TRY(row.column_optional_text(2));
    connection.name = TRY(row.column_text(3));
    connection.protocol = parse_protocol(TRY(row.column_text(4)));
    connection.host = TRY(row.column_text(5));
    connection.port = TRY(read_port(row, 6));
    connection.credential_id = TRY(row.column_optional_text(7));
    connection.settings = parse_settings(TRY(row.column_text(8)));
    connection.notes = TRY(row.column_text(9));
    // Zero is false and every other integer is true.
    connection.favorite = TRY(row.column_int(10)) != 0;
    connection.sort = TRY(row.column_int(11));
    return connection;
}

// Columns 5 and 7 hold the results of IS NOT NULL tests, so the record learns whether a secret and
// a passphrase exist but never receives their bytes.
Result<Credential> read_credential_row(Statement const& row)
{
    Credential credential;
    credential.id = TRY(row.column_text(0));
    credential.tenant_id = TRY(row.column_optional_text(1));
    credential.name = TRY(row.column_text(2));
    credential.username = TRY(row.column_text(3));
    // Only the exact text "key" gives a key; any other text reads as a password credential.
    credential.kind = TRY(row.column_text(4)) == "key" ? CredentialKind::Key : CredentialKind::Password;
    credential.has_secret = TRY(row.column_int(5)) != 0;
    credential.notes = TRY(row.column_text(6));
    credential.has_passphrase = TRY(row.column_int(7)) != 0;
    credential.owner_connection_id = TRY(row.column_optional_text(8));
    return credential;
}
