#include "ipc_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// 2026-03-03 09:05:10 UTC; the harness names its files after this minute.
constexpr char const* fixed_clock = "1772528710";
constexpr char const* fixed_stamp = "2026-03-03_09-05";
constexpr char const* backup_password = "Sicherung-vom-Montag";

// The output of a shell command and whether it succeeded.
std::pair<std::string, bool> run_unchecked(std::string const& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return { output, false };
    char buffer[4096];
    while (std::size_t const got = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, got);
    return { output, ::pclose(pipe) == 0 };
}

// The output of a shell command; the test fails when it does not succeed.
std::string run(std::string const& command)
{
    auto [output, ok] = run_unchecked(command);
    EXPECT_TRUE(ok) << command;
    return output;
}

std::string shell_quoted(std::string const& value)
{
    std::string text = "'";
    for (char const c : value)
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

std::string sha256(fs::path const& file)
{
    return run("sha256sum " + shell_quoted(file.string())).substr(0, 64);
}

// Runs SQL on a file with the sqlite3 shell, as a user would make an odd file.
std::string sqlite3_shell(fs::path const& file, std::string const& sql)
{
    return run("sqlite3 " + shell_quoted(file.string()) + " " + shell_quoted(sql));
}

unsigned mode_of(fs::path const& file)
{
    struct stat info { };
    if (::stat(file.c_str(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

std::int64_t modified_millis(fs::path const& file)
{
    struct stat info { };
    EXPECT_EQ(::stat(file.c_str(), &info), 0);
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
}

std::vector<std::string> names_in(fs::path const& folder)
{
    std::vector<std::string> names;
    for (auto const& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

bool any_name_starts_with(fs::path const& folder, std::string_view prefix)
{
    for (auto const& name : names_in(folder))
        if (fs::path(name).filename().string().starts_with(prefix))
            return true;
    return false;
}

// Environment for the harnesses this test starts (each copies it when it starts).
class ScopedEnv {
public:
    ScopedEnv(char const* name, std::string const& value)
        : m_name(name)
    {
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() { ::unsetenv(m_name); }
    ScopedEnv(ScopedEnv const&) = delete;
    ScopedEnv& operator=(ScopedEnv const&) = delete;

private:
    char const* m_name;
};

Json saved(IpcProcess& ipc, std::string const& cmd, Json const& args)
{
    auto const reply = ipc.call(cmd, args);
    EXPECT_TRUE(reply.is_object()) << cmd << ": " << reply.dump();
    return reply;
}

std::string new_tenant(IpcProcess& ipc, std::string const& name)
{
    return saved(ipc, "tenant_save", { { "tenant", { { "id", "" }, { "name", name } } } })["id"];
}

std::vector<std::string> tenant_names(IpcProcess& ipc)
{
    auto const tree = ipc.call("tree_load");
    std::vector<std::string> names;
    for (auto const& tenant : tree["tenants"])
        names.push_back(tenant["name"]);
    std::sort(names.begin(), names.end());
    return names;
}

// The tenant names stored in a database file, read by the sqlite3 shell.
std::string tenant_rows(fs::path const& file)
{
    return sqlite3_shell(file, "SELECT name FROM tenant WHERE deleted_at IS NULL ORDER BY name;");
}

Json unlock(IpcProcess& ipc, std::string const& password)
{
    return ipc.call("vault_unlock", Json { { "password", password }, { "remember", false } });
}

class IpcBackup : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_temp);
        fs::create_directories(m_home);
    }

    // A harness on `data_dir` with the fixed clock, UTC and its own temporary folder and home.
    std::unique_ptr<IpcProcess> start(fs::path const& data_dir)
    {
        return std::make_unique<IpcProcess>(data_dir);
    }

    // A data folder with a vault under backup_password and an inventory: two projects (one deleted),
    // a folder, a connection and a credential.
    void fill(IpcProcess& ipc)
    {
        ASSERT_TRUE(ipc.call("vault_setup", Json { { "password", backup_password }, { "remember", false } })
                        .is_null());
        auto const tenant = new_tenant(ipc, "Vorher");
        auto const gone = new_tenant(ipc, "Gelöscht");
        EXPECT_TRUE(ipc.call("tenant_delete", { { "id", gone } }).is_null());
        saved(ipc, "folder_save",
            { { "folder", { { "id", "" }, { "tenantId", tenant }, { "name", "Standort" } } } });
        saved(ipc, "connection_save",
            { { "connection",
                { { "id", "" }, { "tenantId", tenant }, { "name", "Router" }, { "protocol", "ssh" },
                    { "host", "192.0.2.1" } } } });
        saved(ipc, "credential_save",
            { { "credential",
                  { { "id", "" }, { "tenantId", tenant }, { "name", "Admin" }, { "username", "admin" },
                      { "kind", "password" } } },
                { "secret", "geheim" } });
    }

    // A backup of fill()'s data in m_backups.
    fs::path make_backup()
    {
        auto ipc = start(m_dir.path() / "quelle");
        fill(*ipc);
        auto const path = ipc->call("backup_create", { { "dir", m_backups.string() } });
        EXPECT_TRUE(path.is_string()) << path.dump();
        EXPECT_EQ(ipc->finish(), 0);
        return path.get<std::string>();
    }

    TempDir m_dir;
    fs::path m_temp = m_dir.path() / "tmp";
    fs::path m_home = m_dir.path() / "home";
    fs::path m_backups = m_dir.path() / "Sicherungen" / "neu";
    ScopedEnv m_clock { "VANTOREL_IPC_CLOCK", fixed_clock };
    ScopedEnv m_zone { "TZ", "UTC" };
    ScopedEnv m_tmpdir { "TMPDIR", m_temp.string() };
    ScopedEnv m_runtime { "XDG_RUNTIME_DIR", m_temp.string() };
    ScopedEnv m_home_env { "HOME", m_home.string() };
    ScopedEnv m_config { "XDG_CONFIG_HOME", (m_home / ".config").string() };
};

} // namespace

TEST_F(IpcBackup, CreateWritesAPrivateCopyThatHoldsWhatOnlyTheWalHas)
{
    auto const data_dir = m_dir.path() / "daten";
    auto ipc = start(data_dir);
    // Locked: refused before any folder is made.
    EXPECT_EQ(ipc->call("backup_create", { { "dir", m_backups.string() } }), "Der Tresor ist gesperrt.");
    EXPECT_FALSE(fs::exists(m_backups.parent_path()));

    fill(*ipc);
    // The new project sits in the WAL only: the main file alone does not have it (nor perhaps even
    // the table) yet.
    new_tenant(*ipc, "Nur im WAL");
    auto const main_only = m_dir.path() / "main-only.db";
    fs::copy_file(data_dir / "vantorel.db", main_only);
    auto const [main_rows, main_read]
        = run_unchecked("sqlite3 " + shell_quoted(main_only.string()) + " 'SELECT name FROM tenant' 2>&1");
    EXPECT_EQ(main_rows.find("Nur im WAL"), std::string::npos) << main_read;
    EXPECT_GT(fs::file_size(data_dir / "vantorel.db-wal"), 0u);

    auto const path = ipc->call("backup_create", { { "dir", m_backups.string() } });
    auto const expected = m_backups / ("vantorel-" + std::string(fixed_stamp) + ".db");
    EXPECT_EQ(path, expected.string());
    EXPECT_EQ(mode_of(expected), 0600u);
    EXPECT_EQ(tenant_rows(expected), "Nur im WAL\nVorher\n");
    EXPECT_EQ(names_in(m_backups), std::vector<std::string> { expected.filename() });

    // Inspecting it counts what tree_load lists, and reads the file's own time.
    auto const tree = ipc->call("tree_load");
    auto const summary = ipc->call("backup_inspect", { { "path", expected.string() } });
    EXPECT_EQ(summary.dump(),
        Json({ { "tenants", tree["tenants"].size() }, { "folders", tree["folders"].size() },
                 { "connections", tree["connections"].size() }, { "credentials", tree["credentials"].size() },
                 { "modified", modified_millis(expected) } })
            .dump());
    EXPECT_EQ(summary["tenants"], 2);

    // The same minute, the same folder: the later copy replaces the earlier one.
    new_tenant(*ipc, "Später");
    EXPECT_EQ(ipc->call("backup_create", { { "dir", m_backups.string() } }), expected.string());
    EXPECT_EQ(tenant_rows(expected), "Nur im WAL\nSpäter\nVorher\n");
    EXPECT_EQ(names_in(m_backups), std::vector<std::string> { expected.filename() });

    // A folder that cannot be made names itself and the system's text.
    std::ofstream(m_dir.path() / "datei") << "x";
    EXPECT_EQ(ipc->call("backup_create", { { "dir", (m_dir.path() / "datei" / "unter").string() } }),
        (m_dir.path() / "datei" / "unter").string() + ": Kein Ordner (os error 20)");
    EXPECT_EQ(ipc->finish(), 0);
}

// A backup stopped dead at a named step leaves its hidden copy; the next backup into that folder
// removes it, and the folder then holds the backups alone.
class IpcKilledBackup : public IpcBackup, public testing::WithParamInterface<char const*> { };

TEST_P(IpcKilledBackup, TheNextBackupRemovesWhatTheKilledOneLeft)
{
    auto const data_dir = m_dir.path() / "daten";
    {
        auto ipc = start(data_dir);
        fill(*ipc);
        EXPECT_EQ(ipc->finish(), 0);
    }
    for (int kill = 0; kill < 2; ++kill) {
        ScopedEnv kill_at { "VANTOREL_IPC_KILL_AT", GetParam() };
        auto ipc = start(data_dir);
        ASSERT_TRUE(unlock(*ipc, backup_password).is_null());
        ipc->send("backup_create", { { "dir", m_backups.string() } });
        EXPECT_EQ(ipc->finish(), -1);
    }
    // The kills left their copies behind.
    EXPECT_TRUE(any_name_starts_with(m_backups, ".vantorel-")) << testing::PrintToString(names_in(m_backups));

    auto ipc = start(data_dir);
    ASSERT_TRUE(unlock(*ipc, backup_password).is_null());
    auto const path = ipc->call("backup_create", { { "dir", m_backups.string() } });
    auto const expected = m_backups / ("vantorel-" + std::string(fixed_stamp) + ".db");
    EXPECT_EQ(path, expected.string());
    EXPECT_EQ(names_in(m_backups), std::vector<std::string> { expected.filename() });
    EXPECT_EQ(tenant_rows(expected), "Vorher\n");
    EXPECT_EQ(ipc->finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, IpcKilledBackup, testing::Values("backup-created", "backup-written"), [](auto const& info) {
        std::string name = info.param;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST_F(IpcBackup, CreateWithoutAFolderUsesTheDocumentsFolder)
{
    auto ipc = start(m_dir.path() / "daten");
    fill(*ipc);
    auto const folder = m_home / "Documents" / "Olvande-Sicherungen";
    auto const file = folder / ("vantorel-" + std::string(fixed_stamp) + ".db");
    for (auto const& dir : { Json(nullptr), Json(""), Json(" \t\u3000") }) {
        EXPECT_EQ(ipc->call("backup_create", { { "dir", dir } }), file.string()) << dir.dump();
        EXPECT_EQ(mode_of(file), 0600u);
    }
    EXPECT_EQ(ipc->call("backup_create", Json::object()), file.string());
    // Blanks around other text are kept: the folder is used exactly as given.
    auto const padded = (m_dir.path() / " mit Rand ").string();
    EXPECT_EQ(
        ipc->call("backup_create", { { "dir", padded } }), (fs::path(padded) / file.filename()).string());
    EXPECT_EQ(ipc->finish(), 0);

    // The documents folder of the user's folder settings, as the file picker offers it.
    fs::create_directories(m_home / ".config");
    fs::create_directories(m_home / "Dokumente");
    std::ofstream(m_home / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    auto again = start(m_dir.path() / "daten");
    ASSERT_TRUE(unlock(*again, backup_password).is_null());
    EXPECT_EQ(again->call("backup_create", { { "dir", nullptr } }),
        (m_home / "Dokumente" / "Olvande-Sicherungen" / file.filename()).string());
    EXPECT_EQ(again->finish(), 0);
}

TEST_F(IpcBackup, CreateWithoutAHomeFolderFails)
{
    ScopedEnv no_home { "HOME", "" };
    auto ipc = start(m_dir.path() / "daten");
    fill(*ipc);
    EXPECT_EQ(ipc->call("backup_create", { { "dir", nullptr } }), "Benutzerordner nicht gefunden");
    EXPECT_EQ(ipc->finish(), 0);
}

TEST_F(IpcBackup, InspectRefusesOddFilesAndLeavesThemAsTheyWere)
{
    auto const backup = make_backup();
    auto const odd = m_dir.path() / "odd";
    fs::create_directories(odd);

    auto const text = odd / "notiz.db";
    std::ofstream(text) << "Das ist keine Datenbank.\n";
    auto const empty = odd / "leer.db";
    sqlite3_shell(empty, "CREATE TABLE x(y); DROP TABLE x;");
    auto const newer = odd / "neuer.db";
    fs::copy_file(backup, newer);
    sqlite3_shell(newer, "PRAGMA user_version = 4;");
    auto const damaged = odd / "abgeschnitten.db";
    fs::copy_file(backup, damaged);
    ASSERT_GT(fs::file_size(damaged), 3 * 4096u);
    fs::resize_file(damaged, 3 * 4096);
    auto const missing = odd / "fehlt.db";

    struct Row {
        fs::path file;
        std::string reply;
    };
    std::vector<Row> const rows {
        { text, "Die Datei ist keine Olvande-Sicherung." },
        { empty, "Die Sicherung enthält keinen Tresor." },
        { newer,
            "Die Sicherung stammt aus einer neueren Version von Olvande und kann mit dieser Version nicht "
            "übernommen werden." },
        { damaged, "Die Datei ist keine Olvande-Sicherung." },
        { missing, "Nicht gefunden: " + missing.string() },
    };
    std::map<fs::path, std::string> before;
    for (auto const& row : rows)
        if (fs::exists(row.file))
            before[row.file] = sha256(row.file);
    auto const odd_names = names_in(odd);

    auto ipc = start(m_dir.path() / "daten");
    for (auto const& row : rows)
        EXPECT_EQ(ipc->call("backup_inspect", { { "path", row.file.string() } }), row.reply) << row.file;
    // The examined files are only read: same bytes, no -wal or -shm beside them, no copy left over.
    for (auto const& [file, hash] : before)
        EXPECT_EQ(sha256(file), hash) << file;
    EXPECT_EQ(names_in(odd), odd_names);
    // Each copy was made in a private folder of its own, and both are gone again.
    EXPECT_EQ(names_in(m_temp), std::vector<std::string> { "Olvande Corvantis" });
    EXPECT_EQ(ipc->finish(), 0);
}

TEST_F(IpcBackup, RestoreCycleKeepsThePreviousDataAndLocksWithTheBackupsPassword)
{
    auto const backup = make_backup();
    auto const backup_hash = sha256(backup);
    auto const data_dir = m_dir.path() / "daten";
    auto const safety = data_dir / ("vantorel-vor-wiederherstellung-" + std::string(fixed_stamp) + ".db");
    {
        auto ipc = start(data_dir);
        ASSERT_TRUE(ipc->call("vault_setup", Json { { "password", master_password }, { "remember", false } })
                        .is_null());
        new_tenant(*ipc, "Hier");
        // A remembered key of the old vault; it must not survive the restore.
        std::ofstream(data_dir / "vault.dpapi") << "alt";
        EXPECT_EQ(ipc->call("vault_status")["remembered"], true);

        EXPECT_EQ(ipc->call("backup_restore", { { "path", backup.string() } }), safety.string());
        EXPECT_EQ(
            ipc->call("vault_status").dump(), R"({"initialized":true,"unlocked":false,"remembered":false})");
        EXPECT_FALSE(fs::exists(data_dir / "vault.dpapi"));
        EXPECT_EQ(ipc->call("tree_load"), "Der Tresor ist gesperrt.");
        EXPECT_EQ(unlock(*ipc, master_password), "Falsches Master-Passwort.");
        EXPECT_TRUE(unlock(*ipc, backup_password).is_null());
        EXPECT_EQ(tenant_names(*ipc), std::vector<std::string> { "Vorher" });
        // The safety copy holds the data from before, privately.
        EXPECT_EQ(tenant_rows(safety), "Hier\n");
        EXPECT_EQ(mode_of(safety), 0600u);
        EXPECT_EQ(mode_of(data_dir / "vantorel.db"), 0600u);
        auto const first_copy = sha256(safety);

        // A second restore in the same minute keeps the first copy as it was.
        new_tenant(*ipc, "Danach");
        auto const second
            = data_dir / ("vantorel-vor-wiederherstellung-" + std::string(fixed_stamp) + "-2.db");
        EXPECT_EQ(ipc->call("backup_restore", { { "path", backup.string() } }), second.string());
        EXPECT_EQ(sha256(safety), first_copy);
        EXPECT_EQ(tenant_rows(second), "Danach\nVorher\n");
        EXPECT_TRUE(unlock(*ipc, backup_password).is_null());
        EXPECT_EQ(tenant_names(*ipc), std::vector<std::string> { "Vorher" });
        EXPECT_EQ(ipc->finish(), 0);
    }
    EXPECT_EQ(sha256(backup), backup_hash);
    EXPECT_FALSE(any_name_starts_with(data_dir, ".vantorel-")) << testing::PrintToString(names_in(data_dir));

    // The restored data is what a new start finds.
    auto ipc = start(data_dir);
    EXPECT_EQ(
        ipc->call("vault_status").dump(), R"({"initialized":true,"unlocked":false,"remembered":false})");
    EXPECT_TRUE(unlock(*ipc, backup_password).is_null());
    EXPECT_EQ(tenant_names(*ipc), std::vector<std::string> { "Vorher" });
    EXPECT_EQ(ipc->finish(), 0);
}

TEST_F(IpcBackup, RestoreIntoAFreshDataFolderNeedsNoUnlockAndMakesNoCopy)
{
    auto const backup = make_backup();
    auto const data_dir = m_dir.path() / "neu";
    auto ipc = start(data_dir);
    EXPECT_EQ(ipc->call("backup_restore", { { "path", backup.string() } }), "");
    EXPECT_EQ(
        ipc->call("vault_status").dump(), R"({"initialized":true,"unlocked":false,"remembered":false})");
    EXPECT_TRUE(unlock(*ipc, backup_password).is_null());
    EXPECT_EQ(tenant_names(*ipc), std::vector<std::string> { "Vorher" });
    EXPECT_FALSE(any_name_starts_with(data_dir, "vantorel-vor-wiederherstellung-"));
    EXPECT_FALSE(any_name_starts_with(data_dir, ".vantorel-"));
    EXPECT_EQ(ipc->finish(), 0);
}

TEST_F(IpcBackup, FailedRestoresLeaveTheLiveDatabaseAsItWasAndInUse)
{
    auto const backup = make_backup();
    auto const odd = m_dir.path() / "odd";
    fs::create_directories(odd);
    auto const text = odd / "text.db";
    std::ofstream(text) << "kein SQLite";
    auto const damaged = odd / "kaputt.db";
    fs::copy_file(backup, damaged);
    fs::resize_file(damaged, 3 * 4096);
    auto const missing = odd / "fehlt.db";

    struct Row {
        char const* label;
        fs::path file;
        bool unlocked;
        bool fail_open;
        std::string reply;
    };
    std::vector<Row> const rows {
        { "reopen fails", backup, true, true, "Datenbankfehler: opening refused by the test harness" },
        { "damaged", damaged, true, false, "Die Datei ist keine Olvande-Sicherung." },
        { "not a database", text, true, false, "Die Datei ist keine Olvande-Sicherung." },
        { "missing", missing, true, false, "Nicht gefunden: " + missing.string() },
        { "vault locked", backup, false, false, "Der Tresor ist gesperrt." },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.label);
        auto const data_dir = m_dir.path() / (std::string("daten-") + row.label);
        {
            auto ipc = start(data_dir);
            ASSERT_TRUE(
                ipc->call("vault_setup", Json { { "password", master_password }, { "remember", false } })
                    .is_null());
            new_tenant(*ipc, "Bleibt");
            EXPECT_EQ(ipc->finish(), 0);
        }
        std::ofstream(data_dir / "vault.dpapi") << "bleibt";
        auto const live = data_dir / "vantorel.db";
        auto const hash = sha256(live);

        std::optional<ScopedEnv> fail_open;
        if (row.fail_open)
            fail_open.emplace("VANTOREL_IPC_FAIL_RESTORE_OPEN", "1");
        auto ipc = start(data_dir);
        if (row.unlocked) {
            ASSERT_TRUE(unlock(*ipc, master_password).is_null());
        }
        EXPECT_EQ(ipc->call("backup_restore", { { "path", row.file.string() } }), row.reply);

        EXPECT_EQ(sha256(live), hash);
        EXPECT_EQ(mode_of(live), 0600u);
        EXPECT_TRUE(fs::exists(data_dir / "vault.dpapi"));
        EXPECT_FALSE(any_name_starts_with(data_dir, ".vantorel-"))
            << testing::PrintToString(names_in(data_dir));
        // The safety copy made before the file was replaced goes once the previous data is back.
        EXPECT_FALSE(any_name_starts_with(data_dir, "vantorel-vor-wiederherstellung-"))
            << testing::PrintToString(names_in(data_dir));
        EXPECT_EQ(ipc->call("vault_status")["unlocked"], row.unlocked);
        // Still the live database, open and writable.
        if (!row.unlocked) {
            ASSERT_TRUE(unlock(*ipc, master_password).is_null());
        }
        EXPECT_EQ(tenant_names(*ipc), std::vector<std::string> { "Bleibt" });
        new_tenant(*ipc, "Weiter");
        EXPECT_EQ(ipc->finish(), 0);
        EXPECT_EQ(tenant_rows(live), "Bleibt\nWeiter\n");
    }
}

namespace {

// The rows of the record tables and the host keys, as the sqlite3 shell lists them.
std::string inventory_rows(fs::path const& file)
{
    return sqlite3_shell(file,
        "SELECT 'tenant', id, name FROM tenant; SELECT 'connection', id, name FROM connection; "
        "SELECT 'credential', id, name FROM credential; SELECT 'host', host, fingerprint FROM known_host;");
}

} // namespace

TEST_F(IpcBackup, FilesWithObjectsOfTheirOwnAreRefusedAndNothingChanges)
{
    auto const backup = make_backup();
    auto const odd = m_dir.path() / "odd";
    fs::create_directories(odd);
    struct Row {
        char const* label;
        std::string sql;
    };
    // Each would act on the live data after a restore, or hold up whoever reads it.
    std::vector<Row> const rows {
        { "trigger_emptying_the_inventory",
            "CREATE TRIGGER wipe AFTER UPDATE ON tenant BEGIN DELETE FROM connection; DELETE FROM "
            "credential; "
            "END;" },
        { "trigger_rewriting_host_keys",
            "CREATE TRIGGER keys AFTER INSERT ON known_host BEGIN UPDATE known_host SET fingerprint = 'x'; "
            "END;" },
        { "endless_view_for_a_table",
            "ALTER TABLE tenant RENAME TO tenant_alt; CREATE VIEW tenant AS WITH RECURSIVE n(i) AS (SELECT 1 "
            "UNION ALL SELECT i + 1 FROM n) SELECT printf('%d', i) AS id, 'x' AS name, NULL AS color, '' AS "
            "notes, NULL AS credential_id, 0 AS sort, 1 AS revision, 0 AS updated_at, NULL AS deleted_at "
            "FROM "
            "n;" },
        { "other_table", "CREATE TABLE extra(x);" },
        { "other_index", "CREATE INDEX tenant_name ON tenant(name);" },
        { "changed_column", "ALTER TABLE tenant ADD COLUMN extra TEXT;" },
    };

    auto const data_dir = m_dir.path() / "daten";
    {
        auto ipc = start(data_dir);
        ASSERT_TRUE(ipc->call("vault_setup", Json { { "password", master_password }, { "remember", false } })
                        .is_null());
        new_tenant(*ipc, "Bleibt");
        EXPECT_EQ(ipc->finish(), 0);
    }
    auto const live = data_dir / "vantorel.db";
    auto const hash = sha256(live);

    auto ipc = start(data_dir);
    ASSERT_TRUE(unlock(*ipc, master_password).is_null());
    auto const names = names_in(data_dir);
    for (auto const& row : rows) {
        SCOPED_TRACE(row.label);
        auto const file = odd / (std::string(row.label) + ".db");
        fs::copy_file(backup, file);
        sqlite3_shell(file, row.sql);
        auto const file_hash = sha256(file);
        EXPECT_EQ(ipc->call("backup_inspect", { { "path", file.string() } }),
            "Die Datei ist keine Olvande-Sicherung.");
        EXPECT_EQ(ipc->call("backup_restore", { { "path", file.string() } }),
            "Die Datei ist keine Olvande-Sicherung.");
        EXPECT_EQ(sha256(file), file_hash);
        // No safety copy, no file of the restore, the live data as it was and still in use.
        EXPECT_EQ(names_in(data_dir), names);
        EXPECT_EQ(tenant_names(*ipc), std::vector<std::string> { "Bleibt" });
    }
    EXPECT_EQ(ipc->finish(), 0);
    EXPECT_EQ(sha256(live), hash);

    // The backup itself, without additions, still restores whole.
    auto again = start(data_dir);
    ASSERT_TRUE(unlock(*again, master_password).is_null());
    EXPECT_EQ(again->call("backup_restore", { { "path", backup.string() } }),
        (data_dir / ("vantorel-vor-wiederherstellung-" + std::string(fixed_stamp) + ".db")).string());
    EXPECT_EQ(inventory_rows(live), inventory_rows(backup));

    // Statistics that ANALYZE wrote into a genuine backup are SQLite's own, not an addition.
    auto const analysed = odd / "analysiert.db";
    fs::copy_file(backup, analysed);
    sqlite3_shell(analysed, "ANALYZE;");
    ASSERT_NE(
        sqlite3_shell(analysed, "SELECT count(*) FROM sqlite_schema WHERE name LIKE 'sqlite_stat%';"), "0\n");
    EXPECT_TRUE(again->call("backup_inspect", { { "path", analysed.string() } }).is_object());
    // The first restore locked the vault with the backup's password.
    ASSERT_TRUE(unlock(*again, backup_password).is_null());
    EXPECT_EQ(again->call("backup_restore", { { "path", analysed.string() } }),
        (data_dir / ("vantorel-vor-wiederherstellung-" + std::string(fixed_stamp) + "-2.db")).string());
    EXPECT_EQ(again->finish(), 0);
    EXPECT_EQ(inventory_rows(live), inventory_rows(backup));
}

TEST_F(IpcBackup, PipesAndDevicesAreRefusedAtOnceByTheirName)
{
    auto const odd = m_dir.path() / "odd";
    fs::create_directories(odd);
    // A pipe nobody writes to would block open(); a device never ends.
    auto const pipe = odd / "pipe.db";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto const device_link = odd / "null-link.db";
    fs::create_symlink("/dev/zero", device_link);

    auto const data_dir = m_dir.path() / "daten";
    auto ipc = start(data_dir);
    set_up_vault(*ipc);
    auto const names = names_in(data_dir);
    for (auto const& file : { pipe, fs::path("/dev/zero"), device_link }) {
        for (auto const* command : { "backup_inspect", "backup_restore" })
            EXPECT_EQ(
                ipc->call(command, { { "path", file.string() } }), file.string() + ": Keine reguläre Datei.")
                << command << " " << file;
    }
    EXPECT_EQ(names_in(data_dir), names);
    EXPECT_EQ(names_in(m_temp), std::vector<std::string> { "Olvande Corvantis" });
    EXPECT_EQ(ipc->finish(), 0);
}

// A restore stopped dead at a named step, as by a crash or a power cut, and the start after it.
struct KilledRestore {
    char const* step;
    bool fail_open;
    // Which data the next start shows: the backup's, or the data from before.
    bool restored;
};

void PrintTo(KilledRestore const& row, std::ostream* out)
{
    std::string name = row.step;
    std::replace(name.begin(), name.end(), '-', '_');
    *out << name;
}

class IpcKilledRestore : public IpcBackup, public testing::WithParamInterface<KilledRestore> { };

TEST_P(IpcKilledRestore, TheNextStartShowsTheDataFromBeforeOrTheBackup)
{
    auto const& row = GetParam();
    auto const backup = make_backup();
    auto const data_dir = m_dir.path() / "daten";
    {
        auto ipc = start(data_dir);
        ASSERT_TRUE(ipc->call("vault_setup", Json { { "password", master_password }, { "remember", false } })
                        .is_null());
        new_tenant(*ipc, "Hier");
        EXPECT_EQ(ipc->finish(), 0);
    }
    std::ofstream(data_dir / "vault.dpapi") << "alt";
    {
        ScopedEnv kill_at { "VANTOREL_IPC_KILL_AT", row.step };
        std::optional<ScopedEnv> fail_open;
        if (row.fail_open)
            fail_open.emplace("VANTOREL_IPC_FAIL_RESTORE_OPEN", "1");
        auto ipc = start(data_dir);
        ASSERT_TRUE(unlock(*ipc, master_password).is_null());
        ipc->send("backup_restore", { { "path", backup.string() } });
        // Killed by its own signal at the step, never answering.
        EXPECT_EQ(ipc->finish(), -1);
    }

    auto ipc = start(data_dir);
    // The remembered key of the vault from before goes with it.
    EXPECT_EQ(ipc->call("vault_status").dump(),
        row.restored ? R"({"initialized":true,"unlocked":false,"remembered":false})"
                     : R"({"initialized":true,"unlocked":false,"remembered":true})");
    if (row.restored) {
        EXPECT_EQ(unlock(*ipc, master_password), "Falsches Master-Passwort.");
        EXPECT_TRUE(unlock(*ipc, backup_password).is_null());
        EXPECT_EQ(tenant_names(*ipc), std::vector<std::string> { "Vorher" });
    } else {
        EXPECT_TRUE(unlock(*ipc, master_password).is_null());
        EXPECT_EQ(tenant_names(*ipc), std::vector<std::string> { "Hier" });
    }
    EXPECT_EQ(fs::exists(data_dir / "vault.dpapi"), !row.restored);
    EXPECT_FALSE(any_name_starts_with(data_dir, ".vantorel-")) << testing::PrintToString(names_in(data_dir));
    // The safety copy stays only with the restored data, and the user is told once what happened.
    std::optional<fs::path> safety_copy;
    for (auto const& name : names_in(data_dir))
        if (name.starts_with("vantorel-vor-wiederherstellung-"))
            safety_copy = data_dir / name;
    EXPECT_EQ(safety_copy.has_value(), row.restored) << testing::PrintToString(names_in(data_dir));
    auto const notice = ipc->call("backup_restore_notice");
    if (row.restored)
        EXPECT_EQ(notice,
            "Eine unterbrochene Wiederherstellung wurde beim Start abgeschlossen. Die Daten von vorher "
            "liegen in "
                + safety_copy.value_or("").string() + ".");
    else
        EXPECT_EQ(notice,
            "Eine unterbrochene Wiederherstellung wurde beim Start rückgängig gemacht; die Daten sind wie "
            "vorher.");
    EXPECT_TRUE(ipc->call("backup_restore_notice").is_null());
    // And the data folder goes on as usual.
    new_tenant(*ipc, "Weiter");
    EXPECT_EQ(ipc->finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, IpcKilledRestore,
    testing::Values(KilledRestore { "copied", false, false },
        // While the safety copy is written: its hidden temporary file goes at the next start.
        KilledRestore { "backup-created", false, false }, KilledRestore { "backup-written", false, false },
        // Once the safety copy has its name: the undone restore removes it.
        KilledRestore { "safety-placed", false, false }, KilledRestore { "closed", false, false },
        KilledRestore { "linked", false, false }, KilledRestore { "renamed", false, true },
        KilledRestore { "opened", false, true }, KilledRestore { "forgotten", false, true },
        KilledRestore { "putting-back", true, false }),
    testing::PrintToStringParamName());
