/*
 * Makes a database write fail in the middle of a command and checks that the command reports it
 * and leaves no trace. SetUp has the harness build a small set of linked records, and a second
 * SQLite connection then plants a trigger that aborts a chosen write. The test compares dumps of
 * the tables from before and after the call, drops the trigger and sends the same request again to
 * prove that it does write. The trigger works across connections because it is part of the
 * database file's schema.
 */
#include "ipc_support.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <sqlite3.h>

namespace {

using row_label::PrintTo;

// A second connection to the harness's database. It sees committed rows only, so a change that a
// command left in an open transaction never passes for an unchanged database.
class Peek {
public:
    // Opens an existing file only: without the create flag a wrong path is an error and not a new,
    // empty database.
    explicit Peek(std::filesystem::path const& file)
    {
        sqlite3* raw = nullptr;
        int const rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        // Taken over before the result is checked, because SQLite usually hands out a handle even
        // when opening fails, and that handle must be closed too.
        m_db.reset(raw);
        if (rc != SQLITE_OK)
            throw std::runtime_error("cannot open " + file.native());
        // A writer that never ended its transaction makes our writes fail instead of waiting for it.
        sqlite3_busy_timeout(raw, 2000);
    }

    void execute(std::string const& sql)
    {
        char* message = nullptr;
        int const rc = sqlite3_exec(m_db.get(), sql.c_str(), nullptr, nullptr, &message);
        // Copied before the buffer is freed. SQLite leaves the pointer null when there was no
        // error, and freeing null does nothing.
        std::string const text = message ? message : "";
        sqlite3_free(message);
        if (rc != SQLITE_OK)
            throw std::runtime_error(sql + ": " + text);
    }

    // Every row of every table by table name, each value as an SQL literal.
    std::map<std::string, std::string> dump()
    {
        std::map<std::string, std::string> tables;
        for (auto const& table : table_names()) {
            // The fixed order makes two dumps of unchanged rows equal as text.
            auto statement = prepare("SELECT * FROM \"" + table + "\" ORDER BY rowid");
            // Creates the entry even for a table without rows, so a table that was emptied shows
            // up as a difference between its old rows and an empty text.
            auto& rows = tables[table];
            while (sqlite3_step(statement.get()) == SQLITE_ROW) {
                for (int i = 0; i < sqlite3_column_count(statement.get()); ++i)
                    rows += literal(statement.get(), i) + ",";
                rows += "\n";
            }
        }
        return tables;
    }

private:
    // One deleter for both handle types, chosen by overload. Statements are locals of the methods
    // here, so they are finalized before the connection closes, which sqlite3_close needs to
    // succeed.
    struct Closer {
        void operator()(sqlite3* db) const { sqlite3_close(db); }
        void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
    };

    std::unique_ptr<sqlite3_stmt, Closer> prepare(std::string const& sql)
    {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(m_db.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(m_db.get()));
        return std::unique_ptr<sqlite3_stmt, Closer>(raw);
    }

    std::vector<std::string> table_names()
    {
        std::vector<std::string> names;
        // Lists tables only, so creating or dropping a trigger does not itself count as a change
        // in a dump.
        auto statement = prepare("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name");
        while (sqlite3_step(statement.get()) == SQLITE_ROW)
            names.emplace_back(reinterpret_cast<char const*>(sqlite3_column_text(statement.get(), 0)));
        return names;
    }

    // Writes one value so that different kinds stay apart: a null becomes NULL without quotes, the
    // text NULL becomes 'NULL' with them. The result is only compared, never run as SQL.
    static std::string literal(sqlite3_stmt* statement, int column)
    {
        auto const* bytes = static_cast<unsigned char const*>(sqlite3_column_blob(statement, column));
        auto const size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
        switch (sqlite3_column_type(statement, column)) {
        case SQLITE_NULL:
            return "NULL";
        case SQLITE_BLOB: {
            std::string hex = "x'";
            for (std::size_t i = 0; i < size; ++i)
                hex += hex_byte(bytes[i]);
            return hex + "'";
        }
        // Text and numbers alike: SQLite hands a number out as its text, so the integer 22 becomes
        // '22'.
        default:
            return "'" + std::string(reinterpret_cast<char const*>(bytes), size) + "'";
        }
    }

    static std::string hex_byte(unsigned char byte)
    {
        constexpr char digits[] = "0123456789abcdef";
        // High half first: 0xa7 gives digits[10] and digits[7], so "a7". The byte is unsigned,
        // which keeps both indexes within 0 to 15.
        return { digits[byte >> 4], digits[byte & 0xf] };
    }

    std::unique_ptr<sqlite3, Closer> m_db;
};

// The names of the tables whose rows differ.
std::vector<std::string> changed_tables(
    std::map<std::string, std::string> const& before, std::map<std::string, std::string> const& after)
{
    std::vector<std::string> changed;
    // Walks the later dump, so a table that is new there counts as changed.
    for (auto const& [table, rows] : after) {
        auto const old = before.find(table);
        if (old == before.end() || old->second != rows)
            changed.push_back(table);
    }
    return changed;
}

// The records every case works on: a project with a folder, a subfolder holding a connection, a key
// credential of the project with secret and passphrase, and a private copy owned by the connection.
struct Inventory {
    // The ids the harness replied with; the requests of the table are built from them.
    std::string tenant, folder, subfolder, connection, key, private_key;
};

// RAISE(ABORT) undoes only the statement that fired it and leaves the transaction with its earlier
// writes open. The command itself has to roll those back, which is what this trigger puts to the
// test. Its message comes back in the expected reply.
constexpr char const* no_change_log
    = "CREATE TRIGGER no_change_log BEFORE INSERT ON change_log BEGIN SELECT RAISE(ABORT, 'kein Platz'); END";
// Fires only for an UPDATE that sets the passphrase column, so writes to the other columns get
// through first and the failure comes late in the command.
constexpr char const* no_passphrase
    = "CREATE TRIGGER no_passphrase BEFORE UPDATE OF passphrase ON credential "
      "BEGIN SELECT RAISE(ABORT, 'kein Platz'); END";

struct FailedWriteCase {
    char const* label;
    char const* cmd;
    // A function and not a finished value, because the ids exist only after SetUp has run, long
    // after the table of rows was built.
    Json (*args)(Inventory const&);
    char const* trigger;
};

// Each row gets its own directory, harness and records, since the retry at the end of the test
// really changes or deletes them.
class IpcFailedWrite : public testing::TestWithParam<FailedWriteCase> {
protected:
    void SetUp() override
    {
        set_up_vault(m_ipc);
        // The harness has created the database by the time it answers.
        m_peek.emplace(m_dir.path() / "vantorel.db");
        // An empty id asks for a new record. Each later record names ids from earlier replies, so
        // the order of these calls matters.
        m_inventory.tenant = saved_id("tenant_save", { { "tenant", { { "id", "" }, { "name", "Werk" } } } });
        m_inventory.folder = saved_id("folder_save",
            { { "folder", { { "id", "" }, { "tenantId", m_inventory.tenant }, { "name", "Halle" } } } });
        m_inventory.subfolder = saved_id("folder_save",
            { { "folder",
                { { "id", "" }, { "tenantId", m_inventory.tenant }, { "parentId", m_inventory.folder },
                    { "name", "Linie" } } } });
        // Placed two folders deep, so deleting the outer folder has to reach through the subfolder
        // to it.
        m_inventory.connection = saved_id("connection_save",
            { { "connection",
                { { "id", "" }, { "tenantId", m_inventory.tenant }, { "folderId", m_inventory.subfolder },
                    { "name", "SPS" }, { "protocol", "ssh" }, { "host", "10.0.0.7" } } } });
        m_inventory.key = saved_id("credential_save",
            { { "credential",
                  { { "id", "" }, { "tenantId", m_inventory.tenant }, { "name", "Wartung" },
                      { "kind", "key" } } },
                { "secret", "ALTER SCHLÜSSEL" }, { "passphrase", "alte Phrase" } });
        m_inventory.private_key = saved_id("credential_copy_private",
            { { "id", m_inventory.key }, { "ownerConnectionId", m_inventory.connection } });
        // Referenced from the project, so that a credential deletion also has references to clear.
        saved_id("tenant_save",
            { { "tenant",
                { { "id", m_inventory.tenant }, { "name", "Werk" },
                    { "credentialId", m_inventory.key } } } });
    }

    // Sends a save and returns the id of the record in the reply. A failed command replies with
    // its error as a plain string, which is turned into an exception here, so that no row runs on
    // a half-built inventory.
    std::string saved_id(std::string const& cmd, Json const& args)
    {
        auto const saved = m_ipc.call(cmd, args);
        if (!saved.is_object())
            throw std::runtime_error(cmd + ": " + saved.dump());
        return saved["id"].get<std::string>();
    }

    // Declared in the order of use: the harness needs the directory's path. Destruction runs
    // backwards, so the second connection closes first and the directory goes last.
    TempDir m_dir;
    IpcProcess m_ipc { m_dir.path() };
    // Optional, because the database file cannot be opened until the harness has created it.
    std::optional<Peek> m_peek;
    Inventory m_inventory;
};

TEST_P(IpcFailedWrite, RepliesTheFailureAndLeavesTheDatabaseUnchanged)
{
    auto const& row = GetParam();
    // Runs outside any transaction, so the trigger is committed at once and the harness's
    // connection meets it too.
    m_peek->execute(row.trigger);
    auto const before = m_peek->dump();

    // The second half is the message given to RAISE, which shows that the planted trigger stopped
    // the command and not some other error.
    EXPECT_EQ(m_ipc.call(row.cmd, row.args(m_inventory)), "Datenbankfehler: kein Platz");
    EXPECT_EQ(changed_tables(before, m_peek->dump()), std::vector<std::string> {});

    // Without the trigger the same request goes through, so it would have changed the database.
    // Dropping the trigger also needs the write lock, which a transaction left open would hold.
    m_peek->execute("DROP TRIGGER IF EXISTS no_change_log; DROP TRIGGER IF EXISTS no_passphrase");
    // A new baseline, so that anything the failed call might have left behind is not credited to
    // the retry.
    auto const after_drop = m_peek->dump();
    auto const retried = m_ipc.call(row.cmd, row.args(m_inventory));
    // Success is a record or null; an error would be a string.
    EXPECT_TRUE(retried.is_object() || retried.is_null()) << retried.dump();
    EXPECT_NE(changed_tables(after_drop, m_peek->dump()), std::vector<std::string> {});
}

Json tenant_rename(Inventory const& inventory)
{
    return { { "tenant", { { "id", inventory.tenant }, { "name", "Werk Süd" } } } };
}

Json folder_rename(Inventory const& inventory)
{
    return { { "folder",
        { { "id", inventory.folder }, { "tenantId", inventory.tenant }, { "name", "Halle 2" } } } };
}

// Changes name and host together and keeps the folder, so the connection stays where SetUp put it.
Json connection_rename(Inventory const& inventory)
{
    return { { "connection",
        { { "id", inventory.connection }, { "tenantId", inventory.tenant },
            { "folderId", inventory.subfolder }, { "name", "SPS 2" }, { "protocol", "ssh" },
            { "host", "10.0.0.8" } } } };
}

// Repeats name and kind unchanged; only the secret and the passphrase differ from what SetUp
// stored. It serves both triggers.
Json new_key_and_passphrase(Inventory const& inventory)
{
    return { { "credential",
                 { { "id", inventory.key }, { "tenantId", inventory.tenant }, { "name", "Wartung" },
                     { "kind", "key" } } },
        { "secret", "NEUER SCHLÜSSEL" }, { "passphrase", "neue Phrase" } };
}

// Repeats the copy made in SetUp for the same connection, and the retry must still change the
// database.
Json copy_private(Inventory const& inventory)
{
    return { { "id", inventory.key }, { "ownerConnectionId", inventory.connection } };
}

Json tenant_id(Inventory const& inventory)
{
    return { { "id", inventory.tenant } };
}

Json folder_id(Inventory const& inventory)
{
    return { { "id", inventory.folder } };
}

Json connection_id(Inventory const& inventory)
{
    return { { "id", inventory.connection } };
}

Json key_id(Inventory const& inventory)
{
    return { { "id", inventory.key } };
}

// The label differs from the command where a command appears twice, once per trigger, because test
// names must be unique.
INSTANTIATE_TEST_SUITE_P(All, IpcFailedWrite,
    testing::Values(FailedWriteCase { "tenant_save", "tenant_save", tenant_rename, no_change_log },
        FailedWriteCase { "tenant_delete", "tenant_delete", tenant_id, no_change_log },
        FailedWriteCase { "folder_save", "folder_save", folder_rename, no_change_log },
        // The subfolder, the connection in it and the connection's private credential go with it.
        FailedWriteCase { "folder_delete", "folder_delete", folder_id, no_change_log },
        FailedWriteCase { "connection_save", "connection_save", connection_rename, no_change_log },
        FailedWriteCase { "connection_delete", "connection_delete", connection_id, no_change_log },
        FailedWriteCase { "credential_save", "credential_save", new_key_and_passphrase, no_change_log },
        // The record and the new key are written before the passphrase: a key without its own
        // passphrase could not be opened.
        FailedWriteCase {
            "credential_save_passphrase", "credential_save", new_key_and_passphrase, no_passphrase },
        FailedWriteCase { "credential_copy_private", "credential_copy_private", copy_private, no_change_log },
        FailedWriteCase {
            "credential_copy_private_passphrase", "credential_copy_private", copy_private, no_passphrase },
        FailedWriteCase { "credential_delete", "credential_delete", key_id, no_change_log }),
    [](auto const& info) { return std::string(info.param.label); });

} // namespace
