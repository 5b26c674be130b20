/*
 * Loads the whole live inventory with one query per table and returns it as four flat lists.
 * Nothing is nested here; records refer to each other by id.
 */
#include "inventory/inventory.h"

#include "inventory/row_readers.h"

#include <fmt/format.h>

namespace {

// The column list and the row reader must belong together, since the reader goes by position. One
// unreadable row fails the whole load.
template <typename Record>
Result<std::vector<Record>> load_live(
    Store& store, std::string_view columns, Result<Record> (*read_row)(Statement const&))
{
    auto statement = TRY(store.db().prepare(fmt::format("{} WHERE deleted_at IS NULL", columns)));
    std::vector<Record> records;
    while (TRY(statement.step()))
        records.push_back(TRY(read_row(statement)));
    return records;
}

} // namespace

Result<Tree> store_load_tree(Store& store)
{
    Tree tree;
    tree.tenants = TRY(load_live<Tenant>(store, tenant_columns, read_tenant_row));
    tree.folders = TRY(load_live<Folder>(store, folder_columns, read_folder_row));
    tree.connections = TRY(load_live<Connection>(store, connection_columns, read_connection_row));
    tree.credentials = TRY(load_live<Credential>(store, credential_columns, read_credential_row));
    return tree;
}
