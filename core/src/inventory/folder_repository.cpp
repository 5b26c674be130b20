#include "inventory/inventory.h"

#include "db/savepoint.h"
#include "inventory/row_readers.h"
#include "text/unicode_text.h"

#include <algorithm>
#include <fmt/format.h>

namespace {

enum class FolderId { Given, Fresh };

// The parent must be a live folder of the same project and lie outside the folder's own subtree.
Result<void> check_parent(Store& store, Folder const& folder, FolderId id)
{
    if (!folder.parent_id)
        return {};
    auto const parent = TRY(store_get_folder(store, *folder.parent_id));
    if (parent.tenant_id != folder.tenant_id)
        return std::unexpected(
            CoreError::invalid("Der übergeordnete Ordner gehört zu einem anderen Projekt."));
    // A fresh id heads no stored subtree and names no stored folder, so a folder just created cannot
    // hold its parent. Skipping the walk keeps a large batch of saves linear: without an index on the
    // parent column each walk reads the whole table.
    if (id == FolderId::Fresh)
        return {};
    auto const subtree = TRY(store_folder_subtree(store, folder.id));
    if (std::ranges::find(subtree, *folder.parent_id) != subtree.end())
        return std::unexpected(CoreError::invalid("Ein Ordner kann nicht in sich selbst verschoben werden."));
    return {};
}

// The project the row has now, deleted rows included; none for a new folder.
Result<std::optional<std::string>> stored_tenant_id(Store& store, std::string_view id)
{
    auto statement = TRY(store.db().prepare("SELECT tenant_id FROM folder WHERE id = ?1"));
    TRY(statement.bind(1, id));
    if (!TRY(statement.step()))
        return std::nullopt;
    return TRY(statement.column_text(0));
}

Result<void> upsert_folder(Store& store, Folder const& folder, std::int64_t time)
{
    auto statement = TRY(store.db().prepare(
        "INSERT INTO folder(id, tenant_id, parent_id, name, notes, credential_id, sort, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
        "ON CONFLICT(id) DO UPDATE SET tenant_id = excluded.tenant_id, parent_id = excluded.parent_id, "
        "name = excluded.name, notes = excluded.notes, credential_id = excluded.credential_id, "
        "sort = excluded.sort, updated_at = excluded.updated_at, revision = revision + 1, deleted_at = "
        "NULL"));
    TRY(statement.bind(1, folder.id));
    TRY(statement.bind(2, folder.tenant_id));
    TRY(statement.bind(3, folder.parent_id));
    TRY(statement.bind(4, folder.name));
    TRY(statement.bind(5, folder.notes));
    TRY(statement.bind(6, folder.credential_id));
    TRY(statement.bind(7, folder.sort));
    TRY(statement.bind(8, time));
    return statement.run();
}

// Moves the folder's live subtree and every connection in it, deleted ones included, to the project.
Result<void> move_subtree(
    Store& store, std::string_view folder_id, std::string_view tenant_id, std::int64_t time)
{
    auto const subtree = TRY(store_folder_subtree(store, folder_id));
    auto move_folder = TRY(store.db().prepare(
        "UPDATE folder SET tenant_id = ?1, updated_at = ?2, revision = revision + 1 WHERE id = ?3"));
    auto move_connections = TRY(store.db().prepare("UPDATE connection SET tenant_id = ?1, updated_at = ?2, "
                                                   "revision = revision + 1 WHERE folder_id = ?3"));
    for (auto const& id : subtree) {
        for (auto* statement : { &move_folder, &move_connections }) {
            TRY(statement->reset());
            TRY(statement->bind(1, tenant_id));
            TRY(statement->bind(2, time));
            TRY(statement->bind(3, std::string_view(id)));
            TRY(statement->run());
        }
    }
    return {};
}

// Each folder of the subtree and its live connections, under one time stamp.
Result<void> delete_subtree(Store& store, std::vector<std::string> const& subtree, std::int64_t time)
{
    auto delete_folder
        = TRY(store.db().prepare("UPDATE folder SET deleted_at = ?1, revision = revision + 1 WHERE id = ?2"));
    auto delete_connections
        = TRY(store.db().prepare("UPDATE connection SET deleted_at = ?1, revision = "
                                 "revision + 1 WHERE folder_id = ?2 AND deleted_at IS NULL"));
    for (auto const& id : subtree) {
        for (auto* statement : { &delete_folder, &delete_connections }) {
            TRY(statement->reset());
            TRY(statement->bind(1, time));
            TRY(statement->bind(2, std::string_view(id)));
            TRY(statement->run());
        }
    }
    return {};
}

} // namespace

Result<Folder> store_get_folder(Store& store, std::string_view id)
{
    static std::string const by_id = fmt::format("{} WHERE id = ?1 AND deleted_at IS NULL", folder_columns);
    auto statement = TRY(store.db().prepare(by_id));
    TRY(statement.bind(1, id));
    if (!TRY(statement.step()))
        return std::unexpected(CoreError::not_found(fmt::format("Ordner {}", id)));
    return read_folder_row(statement);
}

Result<std::vector<std::string>> store_folder_subtree(Store& store, std::string_view folder_id)
{
    auto statement
        = TRY(store.db().prepare("WITH RECURSIVE sub(id) AS ("
                                 "SELECT ?1 "
                                 "UNION SELECT f.id FROM folder f JOIN sub ON f.parent_id = sub.id "
                                 "WHERE f.deleted_at IS NULL"
                                 ") SELECT id FROM sub"));
    TRY(statement.bind(1, folder_id));
    std::vector<std::string> ids;
    while (TRY(statement.step()))
        ids.push_back(TRY(statement.column_text(0)));
    return ids;
}

Result<Folder> store_save_folder(Store& store, Folder folder)
{
    if (is_blank(folder.name))
        return std::unexpected(CoreError::invalid("Der Ordner braucht einen Namen."));
    TRY(store_get_tenant(store, folder.tenant_id));
    auto const id = folder.id.empty() ? FolderId::Fresh : FolderId::Given;
    if (id == FolderId::Fresh)
        folder.id = new_record_id();
    TRY(check_parent(store, folder, id));
    auto const old_tenant_id = TRY(stored_tenant_id(store, folder.id));

    // The upsert, the move of the subtree and the change-log row hold together: a folder never lands
    // in its new project while folders or connections below it stay behind.
    auto savepoint = TRY(Savepoint::open(store.db()));
    auto const time = now_millis();
    TRY(upsert_folder(store, folder, time));
    if (old_tenant_id && *old_tenant_id != folder.tenant_id)
        TRY(move_subtree(store, folder.id, folder.tenant_id, time));
    TRY(store_log_change(store, "folder", folder.id, "save"));
    TRY(savepoint.commit());
    return folder;
}

Result<void> store_delete_folder_tree(Store& store, std::string_view id)
{
    // One savepoint for the whole tree, the purge and the log entry: a failure part-way never leaves
    // a deleted folder with live folders, connections or private credentials below it.
    auto savepoint = TRY(Savepoint::open(store.db()));
    auto const subtree = TRY(store_folder_subtree(store, id));
    TRY(delete_subtree(store, subtree, now_millis()));
    TRY(store_purge_owned_credentials(store));
    TRY(store_log_change(store, "folder", id, "delete"));
    return savepoint.commit();
}
