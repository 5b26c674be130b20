#include "inventory/inventory.h"

#include "db/savepoint.h"
#include "inventory/row_readers.h"
#include "text/unicode_text.h"

#include <fmt/format.h>

namespace {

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

Result<void> update_secret(Store& store, std::string_view id, SecretUpdate const& secret)
{
    if (std::holds_alternative<KeepSecret>(secret))
        return {};
    auto statement = TRY(store.db().prepare("UPDATE credential SET secret = ?1 WHERE id = ?2"));
    if (auto const* set = std::get_if<SetSecret>(&secret))
        TRY(statement.bind_blob(1, std::span<std::uint8_t const>(set->sealed)));
    else
        TRY(statement.bind_null(1));
    TRY(statement.bind(2, id));
    return statement.run();
}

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
    auto statement
        = TRY(store.db().prepare(fmt::format("{} WHERE id = ?1 AND deleted_at IS NULL", credential_columns)));
    TRY(statement.bind(1, id));
    if (!TRY(statement.step()))
        return std::unexpected(CoreError::not_found(fmt::format("Credentials {}", id)));
    return read_credential_row(statement);
}

Result<Credential> store_save_credential(Store& store, Credential credential, SecretUpdate const& secret)
{
    if (is_blank(credential.name))
        return std::unexpected(CoreError::invalid("Die Credentials brauchen eine Bezeichnung."));
    if (credential.tenant_id)
        TRY(store_get_tenant(store, *credential.tenant_id));
    if (credential.id.empty())
        credential.id = new_record_id();

    auto savepoint = TRY(Savepoint::open(store.db()));
    TRY(upsert_credential(store, credential));
    TRY(update_secret(store, credential.id, secret));
    TRY(savepoint.commit());
    TRY(store_log_change(store, "credential", credential.id, "save"));
    return store_get_credential(store, credential.id);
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
    auto statement = TRY(store.db().prepare(
        "UPDATE credential SET passphrase = ?1, updated_at = ?2, revision = revision + 1 WHERE id = ?3"));
    TRY(statement.bind_blob(1, sealed));
    TRY(statement.bind(2, now_millis()));
    TRY(statement.bind(3, id));
    TRY(statement.run());
    return store_log_change(store, "credential", id, "save");
}
