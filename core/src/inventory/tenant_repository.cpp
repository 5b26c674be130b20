/*
 * Reads, saves and soft-deletes single tenants. Deleting marks rows with a time rather than
 * removing them, and the lookup hides marked rows. Both writes open a savepoint, change the rows,
 * add a change-log entry and commit last, so a step that fails returns before the commit.
 */
#include "inventory/inventory.h"

#include "db/savepoint.h"
#include "inventory/row_readers.h"
#include "text/unicode_text.h"

#include <fmt/format.h>

namespace {

// Every statement takes the same two parameters, the time as ?1 and the tenant id as ?2, which
// lets one loop bind them all. The single time gives all rows of one deletion the same deleted_at.
Result<void> cascade_tenant_delete(Db& db, std::string_view id, std::int64_t time)
{
    static constexpr std::string_view statements[] = {
        "UPDATE tenant SET deleted_at = ?1, revision = revision + 1 WHERE id = ?2",
        "UPDATE folder SET deleted_at = ?1, revision = revision + 1 WHERE tenant_id = ?2 AND deleted_at IS "
        "NULL",
        "UPDATE connection SET deleted_at = ?1, revision = revision + 1 WHERE tenant_id = ?2 AND deleted_at "
        "IS NULL",
        // The project's credentials lose their sealed bytes with it.
        "UPDATE credential SET deleted_at = ?1, secret = NULL, passphrase = NULL, revision = revision + 1 "
        "WHERE tenant_id = ?2 AND deleted_at IS NULL",
    };
    for (auto const sql : statements) {
        auto statement = TRY(db.prepare(sql));
        TRY(statement.bind(1, time));
        TRY(statement.bind(2, id));
        TRY(statement.run());
    }
    return {};
}

} // namespace

Result<Tenant> store_get_tenant(Store& store, std::string_view id)
{
    // Built once on the first call and reused afterwards.
    static std::string const by_id = fmt::format("{} WHERE id = ?1 AND deleted_at IS NULL", tenant_columns);
    auto statement = TRY(store.db().prepare(by_id));
    TRY(statement.bind(1, id));
    // No row means the id is unknown or its tenant is deleted; callers get the same not-found
    // error for both.
    if (!TRY(statement.step()))
        return std::unexpected(CoreError::not_found(fmt::format("Projekt {}", id)));
    return read_tenant_row(statement);
}

// Inserts or updates depending on whether the id already exists. The returned tenant carries the
// id, which is how a caller learns the one made here for an empty id.
Result<Tenant> store_save_tenant(Store& store, Tenant tenant)
{
    if (is_blank(tenant.name))
        return std::unexpected(CoreError::invalid("Das Projekt braucht einen Namen."));
    if (tenant.id.empty())
        tenant.id = new_record_id();

    // The row and its change-log entry hold together: a failed log leaves the project as it was.
    auto savepoint = TRY(Savepoint::open(store.db()));
    // Saving over a deleted id brings that row back, because the conflict branch resets
    // deleted_at. That branch also raises the revision, whereas a fresh insert leaves it to the
    // table's own default.
    auto statement = TRY(store.db().prepare(
        "INSERT INTO tenant(id, name, color, notes, credential_id, sort, updated_at) VALUES (?1, ?2, ?3, ?4, "
        "?5, ?6, ?7)\n"
        "ON CONFLICT(id) DO UPDATE SET name = excluded.name, color = excluded.color, notes = "
        "excluded.notes,\n"
        "credential_id = excluded.credential_id, sort = excluded.sort, updated_at = excluded.updated_at,\n"
        "revision = revision + 1, deleted_at = NULL"));
    TRY(statement.bind(1, tenant.id));
    TRY(statement.bind(2, tenant.name));
    TRY(statement.bind(3, tenant.color));
    TRY(statement.bind(4, tenant.notes));
    TRY(statement.bind(5, tenant.credential_id));
    TRY(statement.bind(6, tenant.sort));
    TRY(statement.bind(7, now_millis()));
    TRY(statement.run());
    TRY(store_log_change(store, "tenant", tenant.id, "save"));
    TRY(savepoint.commit());
    return tenant;
}

Result<void> store_delete_tenant(Store& store, std::string_view id)
{
    // One savepoint around the whole cascade, the clean-ups and the change-log row, so that a failure
    // part-way never leaves a deleted project with live credentials or references to them.
    auto savepoint = TRY(Savepoint::open(store.db()));
    // The order matters. The cascade must first mark the connections, because the purge finds its
    // credentials through deleted owners. That catches an owned credential whose tenant_id is
    // NULL, which the cascade misses. Links are cleared last, once both steps have settled which
    // credentials are still live.
    TRY(cascade_tenant_delete(store.db(), id, now_millis()));
    TRY(store_purge_owned_credentials(store));
    TRY(store_clear_dangling_refs(store));
    TRY(store_log_change(store, "tenant", id, "delete"));
    return savepoint.commit();
}
