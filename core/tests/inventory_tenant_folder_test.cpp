/*
 * Covers projects and folders in the store: revisions, the folder tree, moves between projects and
 * the cascade when a project is deleted. Tests build small trees with helpers that return the
 * stored records, change or delete one of them, then compare revisions, project ids and change-log
 * rows. SQL triggers provoke failures midway to show that a change across several tables is taken
 * back as a whole. The delete tests reuse the helpers and start from a project whose credential is
 * also used by a second one.
 */
#include "inventory/inventory.h"

#include "store_test_support.h"

namespace {

class InventoryTenantFolder : public StoreFixture {
protected:
    Tenant save_tenant(std::string name, std::optional<std::string> credential_id = {})
    {
        return expect_ok(
            store_save_tenant(m_store, Tenant { .name = std::move(name), .credential_id = credential_id }));
    }
    Folder save_folder(std::string const& tenant_id, std::optional<std::string> parent_id, std::string name)
    {
        return expect_ok(store_save_folder(m_store,
            Folder { .tenant_id = tenant_id, .parent_id = std::move(parent_id), .name = std::move(name) }));
    }
    Connection save_connection(std::string const& tenant_id, std::optional<std::string> folder_id,
        std::optional<std::string> credential_id = {})
    {
        return expect_ok(store_save_connection(m_store,
            Connection { .tenant_id = tenant_id,
                .folder_id = std::move(folder_id),
                .name = "c",
                .credential_id = credential_id }));
    }
    // Reads the column by SQL, so it also answers for soft-deleted rows, which the getters report
    // as not found.
    std::string tenant_of(std::string const& table, std::string const& id)
    {
        return query_text(m_store.db(), "SELECT tenant_id FROM " + table + " WHERE id = '" + id + "'");
    }
};

TEST_F(InventoryTenantFolder, NewTenantGetsIdAndResaveRaisesRevision)
{
    auto tenant = save_tenant(" A ");
    EXPECT_EQ(tenant.id.size(), 36u);
    EXPECT_EQ(expect_ok(store_get_tenant(m_store, tenant.id)).name, " A ");
    EXPECT_EQ(revision("tenant", tenant.id), 1);

    tenant.notes = "n";
    expect_ok(store_save_tenant(m_store, tenant));
    EXPECT_EQ(revision("tenant", tenant.id), 2);
    EXPECT_EQ(
        count("FROM change_log WHERE entity = 'tenant' AND entity_id = '" + tenant.id + "' AND op = 'save'"),
        2);
}

TEST_F(InventoryTenantFolder, ResavingDeletedRecordMakesItLiveWithRaisedRevision)
{
    auto tenant = save_tenant("P");
    auto folder = save_folder(tenant.id, {}, "F");
    expect_ok(store_delete_tenant(m_store, tenant.id));
    ASSERT_EQ(store_get_tenant(m_store, tenant.id).error(), CoreError::not_found("Projekt " + tenant.id));
    // The delete itself raises the revision from 1 to 2, so the save below arrives at 3.
    EXPECT_EQ(revision("tenant", tenant.id), 2);

    tenant.name = "P2";
    expect_ok(store_save_tenant(m_store, tenant));
    EXPECT_EQ(expect_ok(store_get_tenant(m_store, tenant.id)).name, "P2");
    EXPECT_EQ(revision("tenant", tenant.id), 3);
    // What went with the project stays deleted until saved itself.
    EXPECT_FALSE(store_get_folder(m_store, folder.id));
    // The project has to be live again first, because saving a folder into a deleted project is
    // refused as not found. The cascade raised the folder's revision too, so it goes 1, 2, 3.
    expect_ok(store_save_folder(m_store, folder));
    EXPECT_TRUE(store_get_folder(m_store, folder.id));
    EXPECT_EQ(revision("folder", folder.id), 3);
}

TEST_F(InventoryTenantFolder, FolderIntoDeletedProjectIsNotFound)
{
    auto tenant = save_tenant("P");
    expect_ok(store_delete_tenant(m_store, tenant.id));
    auto result = store_save_folder(m_store, Folder { .tenant_id = tenant.id, .name = "F" });
    ASSERT_FALSE(result);
    EXPECT_EQ(core_error_text(result.error()), "Nicht gefunden: Projekt " + tenant.id);
}

TEST_F(InventoryTenantFolder, FolderCannotMoveIntoItselfOrItsSubtree)
{
    auto tenant = save_tenant("P");
    auto top = save_folder(tenant.id, {}, "top");
    auto child = save_folder(tenant.id, top.id, "child");
    auto grandchild = save_folder(tenant.id, child.id, "grandchild");
    auto const rows_before = change_rows();

    // The first parent is the folder itself, the second lies two levels down, so a check of direct
    // children alone would miss it.
    for (auto const& parent : { top.id, grandchild.id }) {
        auto moved = top;
        moved.parent_id = parent;
        auto result = store_save_folder(m_store, moved);
        ASSERT_FALSE(result);
        EXPECT_EQ(core_error_text(result.error()), "Ein Ordner kann nicht in sich selbst verschoben werden.");
    }
    EXPECT_EQ(revision("folder", top.id), 1);
    EXPECT_EQ(change_rows(), rows_before);
}

// Only a fresh id skips the subtree walk: an id the caller gives may already head stored folders (a
// row whose parent is not there yet), and one of them cannot become its parent.
TEST_F(InventoryTenantFolder, GivenIdIsCheckedForItsStoredSubtree)
{
    auto tenant = save_tenant("P");
    auto top = save_folder(tenant.id, {}, "top");
    auto below = save_folder(tenant.id, top.id, "below");
    // SQL gives below a parent id that has no row yet. Storing "given" under below would then
    // close a loop: given, below, given.
    expect_ok(m_store.db().execute("UPDATE folder SET parent_id = 'given' WHERE id = '" + below.id + "'"));

    auto refused = store_save_folder(
        m_store, Folder { .id = "given", .tenant_id = tenant.id, .parent_id = below.id, .name = "G" });
    ASSERT_FALSE(refused);
    EXPECT_EQ(core_error_text(refused.error()), "Ein Ordner kann nicht in sich selbst verschoben werden.");
    EXPECT_FALSE(store_get_folder(m_store, "given"));

    // Without an id from the caller the store assigns a new one, which no stored row names as its
    // parent, so the same place under below is accepted.
    auto fresh = save_folder(tenant.id, below.id, "fresh");
    EXPECT_EQ(expect_ok(store_get_folder(m_store, fresh.id)).parent_id, below.id);
}

TEST_F(InventoryTenantFolder, ParentOfAnotherProjectIsRejected)
{
    auto first = save_tenant("P1");
    auto second = save_tenant("P2");
    auto parent = save_folder(second.id, {}, "other");
    auto result
        = store_save_folder(m_store, Folder { .tenant_id = first.id, .parent_id = parent.id, .name = "F" });
    ASSERT_FALSE(result);
    EXPECT_EQ(core_error_text(result.error()), "Der übergeordnete Ordner gehört zu einem anderen Projekt.");
    EXPECT_EQ(count("FROM folder"), 1);
}

TEST_F(InventoryTenantFolder, FolderMovesToOtherProjectWithSubtreeAndConnections)
{
    auto from = save_tenant("from");
    auto to = save_tenant("to");
    auto top = save_folder(from.id, {}, "top");
    auto child = save_folder(from.id, top.id, "child");
    auto grandchild = save_folder(from.id, child.id, "grandchild");
    auto unrelated = save_folder(from.id, {}, "stays");
    auto in_top = save_connection(from.id, top.id);
    auto in_grandchild = save_connection(from.id, grandchild.id);
    // A soft-deleted connection has to change project too, or its row would end up in a different
    // project from the folder it lies in.
    auto deleted = save_connection(from.id, child.id);
    expect_ok(store_delete_connection(m_store, deleted.id));
    auto const rows_before = change_rows();

    // The move is nothing more than saving the top folder with another project id; the test never
    // saves the records below it.
    top.tenant_id = to.id;
    expect_ok(store_save_folder(m_store, top));

    for (auto const& id : { top.id, child.id, grandchild.id })
        EXPECT_EQ(tenant_of("folder", id), to.id);
    for (auto const& id : { in_top.id, in_grandchild.id, deleted.id })
        EXPECT_EQ(tenant_of("connection", id), to.id);
    EXPECT_EQ(tenant_of("folder", unrelated.id), from.id);
    // The one save of the move takes the revision from 1 to 3, while the log gains a single row.
    EXPECT_EQ(revision("folder", top.id), 3);
    EXPECT_EQ(change_rows(), rows_before + 1);
    // Using a row count as the bound for seq relies on seq numbering the log rows from 1 without
    // gaps. The single row past the bound then belongs to the moved folder.
    EXPECT_EQ(count("FROM change_log WHERE entity = 'folder' AND entity_id = '" + top.id + "' AND seq > "
                  + std::to_string(rows_before)),
        1);
}

TEST_F(InventoryTenantFolder, FailedMoveLeavesFolderInOldProject)
{
    auto from = save_tenant("from");
    auto to = save_tenant("to");
    auto top = save_folder(from.id, {}, "top");
    auto connection = save_connection(from.id, top.id);
    auto const rows_before = change_rows();
    // In SQLite, RAISE(ABORT) undoes just the statement that fired the trigger. Whatever the save
    // changed before that is the store's to roll back, which is why the new name is checked along
    // with the project ids.
    execute("CREATE TRIGGER no_move BEFORE UPDATE OF tenant_id ON connection BEGIN SELECT RAISE(ABORT, "
            "'blocked'); END");

    top.tenant_id = to.id;
    top.name = "renamed";
    auto result = store_save_folder(m_store, top);
    ASSERT_FALSE(result);
    EXPECT_EQ(core_error_text(result.error()), "Datenbankfehler: blocked");
    EXPECT_EQ(tenant_of("folder", top.id), from.id);
    EXPECT_EQ(expect_ok(store_get_folder(m_store, top.id)).name, "top");
    EXPECT_EQ(tenant_of("connection", connection.id), from.id);
    EXPECT_EQ(change_rows(), rows_before);
}

class InventoryTenantDelete : public InventoryTenantFolder {
protected:
    // The links dictate the order: the shared credential needs the project's id, the project is
    // then saved again to point at that credential, and the private credential needs the
    // connection's id. m_foreign lies in the other project but uses the shared credential, so
    // deleting the first project has to clear a reference from outside it.
    void SetUp() override
    {
        m_project = save_tenant("P");
        m_other = save_tenant("Q");
        m_shared = expect_ok(store_save_credential(
            m_store, Credential { .tenant_id = m_project.id, .name = "shared" }, SetSecret { { 1, 2, 3 } }));
        std::vector<std::uint8_t> const passphrase { 9 };
        expect_ok(store_set_passphrase(m_store, m_shared.id, passphrase));
        m_project.credential_id = m_shared.id;
        expect_ok(store_save_tenant(m_store, m_project));
        m_folder = save_folder(m_project.id, {}, "F");
        m_connection = save_connection(m_project.id, m_folder.id);
        // A private credential without project: only the purge reaches it.
        m_private = expect_ok(store_save_credential(m_store,
            Credential { .name = "own", .owner_connection_id = m_connection.id }, SetSecret { { 4 } }));
        m_foreign = save_connection(m_other.id, {}, m_shared.id);
    }

    Tenant m_project, m_other;
    Credential m_shared, m_private;
    Folder m_folder;
    Connection m_connection, m_foreign;
};

TEST_F(InventoryTenantDelete, CascadesWithOneTimeStampAndOneChangeLogRow)
{
    auto const rows_before = change_rows();
    expect_ok(store_delete_tenant(m_store, m_project.id));

    // The stamp is read from the project's row and then looked for in its dependants. Exactly one
    // connection may match, which also shows that m_foreign was not deleted.
    auto const stamp
        = query_int(m_store.db(), "SELECT deleted_at FROM tenant WHERE id = '" + m_project.id + "'");
    EXPECT_EQ(count("FROM folder WHERE deleted_at = " + std::to_string(stamp)), 1);
    EXPECT_EQ(count("FROM connection WHERE deleted_at = " + std::to_string(stamp)), 1);
    // The conditions are joined into one value, which is 1 only when the stamp matches and both
    // secret columns are empty.
    EXPECT_EQ(query_int(m_store.db(),
                  "SELECT deleted_at = " + std::to_string(stamp)
                      + " AND secret IS NULL AND passphrase IS NULL FROM credential WHERE id = '"
                      + m_shared.id + "'"),
        1);
    EXPECT_EQ(count("FROM credential WHERE deleted_at IS NOT NULL AND secret IS NULL AND id = '"
                  + m_private.id + "'"),
        1);
    // The connection in the other project survives without its credential, and its revision goes
    // from 1 to 2. It gets no log row of its own: the log grows by the project's delete alone.
    EXPECT_EQ(expect_ok(store_get_connection(m_store, m_foreign.id)).credential_id, std::nullopt);
    EXPECT_EQ(revision("connection", m_foreign.id), 2);
    EXPECT_EQ(change_rows(), rows_before + 1);
    EXPECT_EQ(query_text(m_store.db(),
                  "SELECT entity || ' ' || entity_id || ' ' || op FROM change_log ORDER BY seq DESC LIMIT 1"),
        "tenant " + m_project.id + " delete");
}

TEST_F(InventoryTenantDelete, FailureAnywhereLeavesEverythingAsItWas)
{
    auto const rows_before = change_rows();
    // The reference clearing comes last of the clean-ups; it must take the cascade back with it.
    execute("CREATE TRIGGER no_clear BEFORE UPDATE OF credential_id ON connection BEGIN SELECT RAISE(ABORT, "
            "'blocked'); END");
    // m_foreign refers to the shared credential, which gives the clearing a row to update and so
    // fires the trigger.
    auto result = store_delete_tenant(m_store, m_project.id);
    ASSERT_FALSE(result);
    EXPECT_EQ(core_error_text(result.error()), "Datenbankfehler: blocked");
    EXPECT_TRUE(store_get_tenant(m_store, m_project.id));
    EXPECT_TRUE(store_get_folder(m_store, m_folder.id));
    // The purge overwrites secrets with NULL, so finding them again shows that the overwriting was
    // undone and not just the deletion marks.
    EXPECT_TRUE(expect_ok(store_get_credential(m_store, m_shared.id)).has_secret);
    EXPECT_TRUE(expect_ok(store_get_credential(m_store, m_private.id)).has_secret);
    EXPECT_EQ(change_rows(), rows_before);
}

TEST_F(InventoryTenantDelete, UnknownIdSucceedsAndIsLogged)
{
    auto const rows_before = change_rows();
    // An id that matches no row is not an error, and the delete is still logged like any other.
    expect_ok(store_delete_tenant(m_store, "no-such-id"));
    EXPECT_EQ(change_rows(), rows_before + 1);
    EXPECT_EQ(count("FROM tenant WHERE deleted_at IS NOT NULL"), 0);
}

} // namespace
