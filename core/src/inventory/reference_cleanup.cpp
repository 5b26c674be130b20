/*
 * Two set-based SQL updates that repair credential links after rows were marked deleted. The first
 * retires credentials whose owning connection is no longer live; the second sets credential links
 * to NULL where the credential is no longer live. They meet only through the database's deleted_at
 * marks, so the purge has to run first for the second to see what it retired.
 */
#include "inventory/inventory.h"

#include "db/statement.h"

Result<void> store_purge_owned_credentials(Store& store)
{
    // The last condition skips credentials already deleted, so a repeated run neither moves their
    // deletion time nor raises their revision.
    auto statement = TRY(store.db().prepare(
        "UPDATE credential SET deleted_at = ?1, secret = NULL, passphrase = NULL, revision = revision + 1 "
        "WHERE owner_connection_id IS NOT NULL AND deleted_at IS NULL "
        "AND owner_connection_id NOT IN (SELECT id FROM connection WHERE deleted_at IS NULL)"));
    TRY(statement.bind(1, now_millis()));
    return statement.run();
}

// Rows that are themselves deleted are not filtered out. A deleted folder whose credential went
// with it also loses its link, and its revision rises once more.
Result<void> store_clear_dangling_refs(Store& store)
{
    // Table names are fixed here; only values are bound.
    static constexpr std::string_view statements[] = {
        "UPDATE tenant SET credential_id = NULL, updated_at = ?1, revision = revision + 1 "
        "WHERE credential_id IS NOT NULL AND credential_id NOT IN (SELECT id FROM credential WHERE "
        "deleted_at IS NULL)",
        "UPDATE folder SET credential_id = NULL, updated_at = ?1, revision = revision + 1 "
        "WHERE credential_id IS NOT NULL AND credential_id NOT IN (SELECT id FROM credential WHERE "
        "deleted_at IS NULL)",
        "UPDATE connection SET credential_id = NULL, updated_at = ?1, revision = revision + 1 "
        "WHERE credential_id IS NOT NULL AND credential_id NOT IN (SELECT id FROM credential WHERE "
        "deleted_at IS NULL)",
    };
    for (auto const sql : statements) {
        auto statement = TRY(store.db().prepare(sql));
        TRY(statement.bind(1, now_millis()));
        TRY(statement.run());
    }
    return {};
}
