#include "store_test_support.h"

#include "fixtures/row_label.h"

#include <set>
#include <vector>

namespace {

using row_label::PrintTo;

// Collects the first column of each row in the order the query gives, so the SQL decides whether
// the order can be compared.
std::vector<std::string> names(Db& db, std::string const& sql)
{
    std::vector<std::string> out;
    auto statement = expect_ok(db.prepare(sql));
    while (expect_ok(statement.step()))
        out.push_back(expect_ok(statement.column_text(0)));
    return out;
}

// The table name is pasted into the SQL text, so it must be a plain name without quotes. The
// columns come in table order.
std::vector<std::string> columns(Db& db, std::string const& table)
{
    return names(db, "SELECT name FROM pragma_table_info('" + table + "')");
}

// Builds a database file at `version` from the schema scripts, as an older program left it.
void create_at_version(std::filesystem::path const& path, int version, std::string const& extra_sql = {})
{
    auto db = expect_ok(Db::open(path.native()));
    // The script that leads to version n has index n - 1: version 2 runs the entries 0 and 1.
    for (int n = 1; n <= version; ++n)
        expect_ok(db.execute(schema_scripts[static_cast<std::size_t>(n - 1)]));
    expect_ok(db.execute(extra_sql + "PRAGMA user_version = " + std::to_string(version)));
}

// The label becomes part of the test's name and may hold only letters, digits and underscores.
// Version 0 stands for a file that does not exist yet.
struct VersionCase {
    char const* label;
    int version;
};

class StoreMigrate : public testing::TestWithParam<VersionCase> {
protected:
    TempDir m_dir;
};

TEST_P(StoreMigrate, EndsAtVersionThreeWithWholeSchema)
{
    auto const path = m_dir.path() / "vantorel.db";
    if (GetParam().version > 0) {
        // Names only columns that version 1 already has, so the same row can be inserted at
        // versions 1 and 2.
        create_at_version(path, GetParam().version,
            "INSERT INTO credential(id, name, kind, secret, updated_at) VALUES ('c1', 'old', 'key', x'01', "
            "5);");
    }
    auto store = expect_ok(store_open(path));
    Db& db = store.db();

    EXPECT_EQ(query_int(db, "PRAGMA user_version"), 3);
    EXPECT_EQ(query_text(db, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(query_int(db, "PRAGMA foreign_keys"), 1);
    // Row order in the schema table is the order of creation, so this also pins the order in which
    // the scripts create the tables.
    EXPECT_EQ(names(db,
                  "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                  "ORDER BY rowid"),
        (std::vector<std::string> {
            "meta", "tenant", "folder", "connection", "credential", "known_host", "change_log" }));
    // The indexes SQLite makes itself for primary keys have no SQL text and are left out.
    EXPECT_EQ(
        names(db, "SELECT name FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL ORDER BY rowid"),
        (std::vector<std::string> { "folder_tenant", "connection_tenant" }));
    // The last two columns come from later scripts. ALTER TABLE appends, so they stand after
    // deleted_at in a new file as well as in an upgraded one.
    EXPECT_EQ(columns(db, "credential"),
        (std::vector<std::string> { "id", "tenant_id", "name", "username", "kind", "secret", "notes",
            "revision", "updated_at", "deleted_at", "passphrase", "owner_connection_id" }));
    EXPECT_EQ(columns(db, "connection"),
        (std::vector<std::string> { "id", "tenant_id", "folder_id", "name", "protocol", "host", "port",
            "credential_id", "settings", "notes", "favorite", "sort", "revision", "updated_at",
            "deleted_at" }));
    EXPECT_EQ(columns(db, "folder"),
        (std::vector<std::string> { "id", "tenant_id", "parent_id", "name", "notes", "credential_id", "sort",
            "revision", "updated_at", "deleted_at" }));
    EXPECT_EQ(columns(db, "tenant"),
        (std::vector<std::string> { "id", "name", "color", "notes", "credential_id", "sort", "revision",
            "updated_at", "deleted_at" }));
    // The stored texts are part of the file format.
    EXPECT_EQ(query_text(db, "SELECT sql FROM sqlite_schema WHERE name = 'known_host'"),
        "CREATE TABLE known_host (\n"
        "    host        TEXT NOT NULL,\n"
        "    port        INTEGER NOT NULL,\n"
        "    key_type    TEXT NOT NULL,\n"
        "    fingerprint TEXT NOT NULL,\n"
        "    first_seen  INTEGER NOT NULL,\n"
        "    PRIMARY KEY (host, port, key_type)\n"
        ")");
    EXPECT_EQ(query_text(db, "SELECT sql FROM sqlite_schema WHERE name = 'meta'"),
        "CREATE TABLE meta (\n    key   TEXT PRIMARY KEY,\n    value BLOB NOT NULL\n)");
    EXPECT_EQ(query_text(db, "SELECT sql FROM sqlite_schema WHERE name = 'connection_tenant'"),
        "CREATE INDEX connection_tenant ON connection(tenant_id)");
    if (GetParam().version > 0) {
        // The row written before the migration must still be there, with its name unchanged and no
        // value in the column it was never given.
        EXPECT_EQ(
            query_text(db, "SELECT name FROM credential WHERE id = 'c1' AND passphrase IS NULL"), "old");
    }
}

INSTANTIATE_TEST_SUITE_P(All, StoreMigrate,
    testing::Values(
        VersionCase { "new_file", 0 }, VersionCase { "version_1", 1 }, VersionCase { "version_2", 2 }),
    [](auto const& info) { return std::string(info.param.label); });

TEST(StoreMigrateNewer, NewerVersionIsLeftUntouched)
{
    TempDir dir;
    auto const path = dir.path() / "vantorel.db";
    {
        // The inner block closes this connection before the store opens the same file.
        auto db = expect_ok(Db::open(path.native()));
        expect_ok(db.execute("CREATE TABLE future (x); PRAGMA user_version = 9;"));
    }
    auto store = expect_ok(store_open(path));
    EXPECT_EQ(query_int(store.db(), "PRAGMA user_version"), 9);
    // The single table shows that no script ran, although 9 is not a version this program knows.
    EXPECT_EQ(names(store.db(), "SELECT name FROM sqlite_schema"), std::vector<std::string> { "future" });
}

TEST(StoreMigrateFailure, KeepsVersionAndRollsBackEarlierScripts)
{
    TempDir dir;
    auto const path = dir.path() / "vantorel.db";
    // Script 2 succeeds on this file, script 3 then fails: neither may remain.
    create_at_version(path, 1, "ALTER TABLE credential ADD COLUMN owner_connection_id TEXT;");

    // The file says version 1, so scripts 2 and 3 are due. Script 3 fails because the column it
    // adds, owner_connection_id, is already there.
    auto store = store_open(path);
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error().kind(), CoreError::Kind::Db);
    EXPECT_TRUE(core_error_text(store.error()).starts_with("Datenbankfehler: "));

    // Opened without the store, since store_open would start the migration again and hide what the
    // failure left.
    auto db = expect_ok(Db::open(path.native()));
    EXPECT_EQ(query_int(db, "PRAGMA user_version"), 1);
    auto const credential_columns = columns(db, "credential");
    // passphrase is the column script 2 adds; its absence shows that the scripts are undone
    // together and not one by one.
    EXPECT_EQ(
        std::set<std::string>(credential_columns.begin(), credential_columns.end()).count("passphrase"), 0u);
}

TEST(StoreMigrateMemory, InMemoryDatabaseMigrates)
{
    auto store = expect_ok(store_migrate(expect_ok(Db::open(":memory:"))));
    EXPECT_EQ(query_int(store.db(), "PRAGMA user_version"), 3);
    // SQLite cannot use a write-ahead log for a database in memory and keeps the mode "memory";
    // the migration must not treat that as a failure.
    EXPECT_EQ(query_text(store.db(), "PRAGMA journal_mode"), "memory");
}

} // namespace
