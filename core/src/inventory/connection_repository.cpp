/*
 * Loads, saves and soft-deletes connections in the store's database. A save first completes and
 * checks the record without writing, then opens a savepoint for the row and its change-log entry.
 * A delete only marks the row, so reads have to filter on deleted_at, and then purges the
 * credentials that belonged to it. An early return through TRY leaves the savepoint uncommitted.
 */
#include "inventory/inventory.h"

#include "db/savepoint.h"
#include "db/statement.h"
#include "inventory/row_readers.h"
#include "records/record_writers.h"
#include "text/unicode_text.h"

#include <fmt/format.h>

namespace {

// Compact JSON text with the keys in the map's byte order, as the tree's reply writes it.
Result<std::string> settings_text(SettingsMap const& settings)
{
    std::string text;
    TRY(serialize_settings(text, settings));
    return text;
}

// A connection without a folder passes. store_get_folder finds live folders only, so a deleted one
// fails as not found. A folder of another project would let effective_credential() pick up that
// project's credentials.
Result<void> check_folder(Store& store, Connection const& connection)
{
    if (!connection.folder_id)
        return {};
    auto const folder = TRY(store_get_folder(store, *connection.folder_id));
    if (folder.tenant_id != connection.tenant_id)
        return std::unexpected(CoreError::invalid("Der Ordner gehört zu einem anderen Projekt."));
    return {};
}

} // namespace

Result<Connection> store_get_connection(Store& store, std::string_view id)
{
    static std::string const by_id
        = fmt::format("{} WHERE id = ?1 AND deleted_at IS NULL", connection_columns);
    auto statement = TRY(store.db().prepare(by_id));
    TRY(statement.bind(1, id));
    if (!TRY(statement.step()))
        return std::unexpected(CoreError::not_found(fmt::format("Verbindung {}", id)));
    return read_connection_row(statement);
}

Result<Connection> store_save_connection(Store& store, Connection connection)
{
    if (is_blank(connection.name))
        connection.name = connection.host;
    if (is_blank(connection.name))
        return std::unexpected(CoreError::invalid("Die Verbindung braucht einen Namen oder Host."));
    // The project and folder checks and the serialized settings come before the savepoint, so a
    // rejected connection causes no write at all.
    TRY(store_get_tenant(store, connection.tenant_id));
    TRY(check_folder(store, connection));
    if (connection.id.empty())
        connection.id = new_record_id();
    auto const settings = TRY(settings_text(connection.settings));

    // The row and its change-log entry hold together: a failed log leaves the connection as it was.
    auto savepoint = TRY(Savepoint::open(store.db()));
    // One statement serves new and known ids. An existing row is overwritten and its revision goes
    // up by one, say from 4 to 5; a soft-deleted row with this id becomes live again because
    // deleted_at is reset.
    auto statement = TRY(store.db().prepare(
        "INSERT INTO connection(id, tenant_id, folder_id, name, protocol, host, port, credential_id, "
        "settings, "
        "notes, favorite, sort, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13) "
        "ON CONFLICT(id) DO UPDATE SET tenant_id = excluded.tenant_id, folder_id = excluded.folder_id, "
        "name = excluded.name, protocol = excluded.protocol, host = excluded.host, port = excluded.port, "
        "credential_id = excluded.credential_id, settings = excluded.settings, notes = excluded.notes, "
        "favorite = excluded.favorite, sort = excluded.sort, updated_at = excluded.updated_at, "
        "revision = revision + 1, deleted_at = NULL"));
    TRY(statement.bind(1, connection.id));
    TRY(statement.bind(2, connection.tenant_id));
    TRY(statement.bind(3, connection.folder_id));
    TRY(statement.bind(4, connection.name));
    TRY(statement.bind(5, protocol_name(connection.protocol)));
    TRY(statement.bind(6, connection.host));
    TRY(statement.bind(7, connection.port));
    TRY(statement.bind(8, connection.credential_id));
    TRY(statement.bind(9, std::string_view(settings)));
    TRY(statement.bind(10, connection.notes));
    TRY(statement.bind(11, std::int64_t { connection.favorite ? 1 : 0 }));
    TRY(statement.bind(12, connection.sort));
    TRY(statement.bind(13, now_millis()));
    TRY(statement.run());
    TRY(store_log_change(store, "connection", connection.id, "save"));
    TRY(savepoint.commit());
    // This is the caller's record with the name and id filled in where they were missing, not a
    // row read back from the database.
    return connection;
}

Result<void> store_delete_connection(Store& store, std::string_view id)
{
    // Never a deleted connection whose private credentials stay, nor one without its log entry.
    auto savepoint = TRY(Savepoint::open(store.db()));
    auto statement = TRY(
        store.db().prepare("UPDATE connection SET deleted_at = ?1, revision = revision + 1 WHERE id = ?2"));
    TRY(statement.bind(1, now_millis()));
    TRY(statement.bind(2, id));
    TRY(statement.run());
    // Has to follow the update above: the purge picks private credentials whose connection is not
    // live, and until then this one still is.
    TRY(store_purge_owned_credentials(store));
    TRY(store_log_change(store, "connection", id, "delete"));
    return savepoint.commit();
}
