/*
 * Stores credentials together with their sealed secret and passphrase, which pass through here as
 * opaque bytes. A save writes the plain columns first and the sealed ones by separate updates,
 * because each SecretUpdate may keep, clear or replace its value independently. The final read and
 * the log entries share one savepoint with those writes. Reads see live rows only, and a delete
 * keeps the row but drops both sealed values.
 */
#include "inventory/inventory.h"

#include "db/savepoint.h"
#include "inventory/row_readers.h"
#include "text/unicode_text.h"

#include <fmt/format.h>

namespace {

// A conflict on the id updates the existing row, raises its revision and makes it live again if it
// was deleted. After store_delete_credential such a row comes back with neither sealed value.
Result<void> upsert_credential(Store& store, Credential const& credential)
{
    // Never touches secret and passphrase: a new row starts without both, an existing row keeps them.
    auto statement = TRY(store.db().prepare(
        "INSERT INTO credential(id, tenant_id, name, username, kind, notes, owner_connection_id, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
        "ON CONFLICT(id) DO UPDATE SET tenant_id = excluded.tenant_id, name = excluded.name, "
        "username = excluded.username, kind = excluded.kind, notes = excluded.notes, "
        "owner_connection_id = excluded.owner_connection_id, updated_at = excluded.updated_at, "
        "revision = revision + 1, deleted_at = NULL"));
    TRY(statement.bind(1, credential.id));
    TRY(statement.bind(2, credential.tenant_id));
    TRY(statement.bind(3, credential.name));
    TRY(statement.bind(4, credential.username));
    TRY(statement.bind(5, credential_kind_name(credential.kind)));
    TRY(statement.bind(6, credential.notes));
    TRY(statement.bind(7, credential.owner_connection_id));
    TRY(statement.bind(8, now_millis()));
    return statement.run();
}

// The bytes to store for a Set or Clear update; none means NULL.
std::optional<std::span<std::uint8_t const>> sealed_bytes(SecretUpdate const& update)
{
    if (auto const* set = std::get_if<SetSecret>(&update))
        return std::span<std::uint8_t const>(set->sealed);
    // KeepSecret would end here too and be stored as NULL, so both callers test for it before they
    // ask for the bytes.
    return std::nullopt;
}

// Leaves revision and updated_at alone, since upsert_credential has just set them for the same
// save. The row must already exist, as an UPDATE on an unknown id changes nothing.
Result<void> update_secret(Store& store, std::string_view id, SecretUpdate const& secret)
{
    if (std::holds_alternative<KeepSecret>(secret))
        return {};
    auto statement = TRY(store.db().prepare("UPDATE credential SET secret = ?1 WHERE id = ?2"));
    TRY(statement.bind_blob(1, sealed_bytes(secret)));
    TRY(statement.bind(2, id));
    return statement.run();
}

// The query must take the id as ?1 and select the blob as its first column. A row that is not
// found and a NULL column both come back as none.
Result<std::optional<std::vector<std::uint8_t>>> sealed_column(
    Store& store, std::string_view sql, std::string_view id)
{
    auto statement = TRY(store.db().prepare(sql));
    TRY(statement.bind(1, id));
    if (!TRY(statement.step()))
        return std::nullopt;
    return statement.column_optional_blob(0);
}

} // namespace

Result<Credential> store_get_credential(Store& store, std::string_view id)
{
    static std::string const by_id
        = fmt::format("{} WHERE id = ?1 AND deleted_at IS NULL", credential_columns);
    auto statement = TRY(store.db().prepare(by_id));
    TRY(statement.bind(1, id));
    if (!TRY(statement.step()))
        return std::unexpected(CoreError::not_found(fmt::format("Credentials {}", id)));
    return read_credential_row(statement);
}

Result<Credential> store_save_credential(
    Store& store, Credential credential, SecretUpdate const& secret, SecretUpdate const& passphrase)
{
    if (is_blank(credential.name))
        return std::unexpected(CoreError::invalid("Die Credentials brauchen eine Bezeichnung."));
    // The project is optional; a credential without one skips this check.
    if (credential.tenant_id)
        TRY(store_get_tenant(store, *credential.tenant_id));
    if (credential.id.empty())
        credential.id = new_record_id();

    // A new key stored without its new passphrase could not be opened, so the record, both sealed
    // values and their log entries change together or not at all.
    auto savepoint = TRY(Savepoint::open(store.db()));
    TRY(upsert_credential(store, credential));
    TRY(update_secret(store, credential.id, secret));
    TRY(store_log_change(store, "credential", credential.id, "save"));
    // store_set_passphrase raises the revision and logs a save of its own. An existing credential
    // at revision 3 therefore ends at 4 when the passphrase is kept, and at 5 with two log entries
    // when it is set or cleared.
    if (!std::holds_alternative<KeepSecret>(passphrase))
        TRY(store_set_passphrase(store, credential.id, sealed_bytes(passphrase)));
    // Read back before the commit, so that a failure here still undoes the whole save.
    auto saved = TRY(store_get_credential(store, credential.id));
    TRY(savepoint.commit());
    return saved;
}

Result<void> store_delete_credential(Store& store, std::string_view id)
{
    // The sealed bytes go with the record; the references to it and the log entry change with it.
    auto savepoint = TRY(Savepoint::open(store.db()));
    auto statement = TRY(store.db().prepare("UPDATE credential SET deleted_at = ?1, secret = NULL, "
                                            "passphrase = NULL, revision = revision + 1 WHERE id = ?2"));
    TRY(statement.bind(1, now_millis()));
    TRY(statement.bind(2, id));
    TRY(statement.run());
    // Works on references that name no live credential, so it has to run after the row is marked
    // as deleted.
    TRY(store_clear_dangling_refs(store));
    TRY(store_log_change(store, "credential", id, "delete"));
    return savepoint.commit();
}

Result<std::optional<std::vector<std::uint8_t>>> store_get_secret(Store& store, std::string_view id)
{
    return sealed_column(store, "SELECT secret FROM credential WHERE id = ?1 AND deleted_at IS NULL", id);
}

Result<std::optional<std::vector<std::uint8_t>>> store_get_passphrase(Store& store, std::string_view id)
{
    return sealed_column(store, "SELECT passphrase FROM credential WHERE id = ?1 AND deleted_at IS NULL", id);
}

Result<void> store_set_passphrase(
    Store& store, std::string_view id, std::optional<std::span<std::uint8_t const>> sealed)
{
    // No bytes means NULL, which removes the passphrase. Unlike update_secret, this also sets the
    // time and revision, because it can be called outside a full save.
    auto statement = TRY(store.db().prepare(
        "UPDATE credential SET passphrase = ?1, updated_at = ?2, revision = revision + 1 WHERE id = ?3"));
    TRY(statement.bind_blob(1, sealed));
    TRY(statement.bind(2, now_millis()));
    TRY(statement.bind(3, id));
    TRY(statement.run());
    return store_log_change(store, "credential", id, "save");
}
