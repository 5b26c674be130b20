#include "ipc_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

std::int64_t schema_version_of(std::filesystem::path const& file)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    sqlite3_stmt* statement = nullptr;
    std::int64_t version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        version = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return version;
}

std::string status(IpcProcess& ipc)
{
    return ipc.call("vault_status").dump();
}

} // namespace

TEST(IpcFreshStore, StartsLockedOnANewSchemaThreeDatabase)
{
    TempDir dir;
    auto const data_dir = dir.path() / "not" / "yet" / "there";
    IpcProcess ipc(data_dir);

    EXPECT_EQ(status(ipc), R"({"initialized":false,"unlocked":false,"remembered":false})");
    EXPECT_EQ(schema_version_of(data_dir / "vantorel.db"), 3);

    // Every inventory command refuses while locked, the reading ones too.
    struct Row {
        char const* cmd;
        Json args;
    };
    std::vector<Row> const rows {
        { "tree_load", Json::object() },
        { "tenant_save", { { "tenant", { { "id", "" }, { "name", "A" } } } } },
        { "tenant_delete", { { "id", "x" } } },
        { "folder_delete", { { "id", "x" } } },
        { "connection_delete", { { "id", "x" } } },
        { "credential_delete", { { "id", "x" } } },
        { "credential_reveal", { { "id", "x" } } },
        { "credential_copy_private", { { "id", "x" }, { "ownerConnectionId", "y" } } },
        { "resolve_credential", { { "connectionId", "x" } } },
        { "vault_set_remember", { { "enabled", false } } },
    };
    for (auto const& row : rows)
        EXPECT_EQ(ipc.call(row.cmd, row.args), "Der Tresor ist gesperrt.") << row.cmd;
    // A missing argument is reported before the vault state.
    EXPECT_EQ(ipc.call("tenant_delete"),
        "invalid args `id` for command `tenant_delete`: command tenant_delete missing required key id");
    EXPECT_EQ(ipc.finish(), 0);
}

TEST(IpcFreshStore, TakesAnEmptyDataDirectoryAsTheWorkingDirectory)
{
    TempDir dir;
    IpcProcess ipc("", dir.path());
    EXPECT_EQ(status(ipc), R"({"initialized":false,"unlocked":false,"remembered":false})");
    EXPECT_EQ(ipc.finish(), 0);
    EXPECT_EQ(schema_version_of(dir.path() / "vantorel.db"), 3);
}

TEST(IpcVault, SetupLockUnlockAndPasswordChange)
{
    TempDir dir;
    IpcProcess ipc(dir.path());

    auto const setup = [&](std::string const& password) {
        return ipc.call("vault_setup", Json { { "password", password }, { "remember", false } });
    };
    // Seven characters, and four outside the Basic Multilingual Plane (eight UTF-16 units), are short.
    EXPECT_EQ(setup("1234567"), "Das Master-Passwort muss mindestens 8 Zeichen haben.");
    EXPECT_EQ(setup("\U0001F600\U0001F600\U0001F600\U0001F600"),
        "Das Master-Passwort muss mindestens 8 Zeichen haben.");
    EXPECT_EQ(status(ipc), R"({"initialized":false,"unlocked":false,"remembered":false})");

    std::string const umlauts = "ääääääää";
    EXPECT_TRUE(setup(umlauts).is_null());
    EXPECT_EQ(status(ipc), R"({"initialized":true,"unlocked":true,"remembered":false})");
    EXPECT_EQ(setup("noch-ein-passwort"), "Der Tresor ist bereits eingerichtet.");

    auto const saved = ipc.call("credential_save",
        Json { { "credential",
                   { { "id", "" }, { "name", "Router" }, { "username", "admin" }, { "kind", "password" } } },
            { "secret", "s3cret" } });
    ASSERT_TRUE(saved.is_object()) << saved.dump();
    auto const id = saved["id"].get<std::string>();

    EXPECT_TRUE(ipc.call("vault_lock").is_null());
    EXPECT_TRUE(ipc.call("vault_lock").is_null());
    EXPECT_EQ(status(ipc), R"({"initialized":true,"unlocked":false,"remembered":false})");
    EXPECT_EQ(ipc.call("tree_load"), "Der Tresor ist gesperrt.");

    auto const unlock = [&](std::string const& password) {
        return ipc.call("vault_unlock", Json { { "password", password }, { "remember", false } });
    };
    EXPECT_EQ(unlock("falsches-passwort"), "Falsches Master-Passwort.");
    EXPECT_EQ(status(ipc), R"({"initialized":true,"unlocked":false,"remembered":false})");
    EXPECT_TRUE(unlock(umlauts).is_null());
    EXPECT_TRUE(ipc.call("tree_load").is_object());

    auto const change = [&](std::string const& old_password, std::string const& new_password) {
        return ipc.call("vault_change_password",
            Json { { "oldPassword", old_password }, { "newPassword", new_password } });
    };
    EXPECT_EQ(change("falsches-passwort", "neues-passwort"), "Falsches Master-Passwort.");
    EXPECT_EQ(change(umlauts, "kurz"), "Das Master-Passwort muss mindestens 8 Zeichen haben.");
    EXPECT_TRUE(change(umlauts, "neues-passwort").is_null());
    EXPECT_TRUE(ipc.call("vault_lock").is_null());
    EXPECT_EQ(unlock(umlauts), "Falsches Master-Passwort.");
    EXPECT_TRUE(unlock("neues-passwort").is_null());
    // The data key stayed, so the secret sealed before the change still opens.
    EXPECT_EQ(ipc.call("credential_reveal", Json { { "id", id } }), "s3cret");
    EXPECT_EQ(ipc.finish(), 0);

    // A new process on the same folder finds the vault set up and locked.
    IpcProcess again(dir.path());
    EXPECT_EQ(status(again), R"({"initialized":true,"unlocked":false,"remembered":false})");
    EXPECT_EQ(again.call("vault_unlock_remembered"), false);
    EXPECT_EQ(again.finish(), 0);
}

TEST(IpcHarness, AnswersEveryPendingRequestBeforeItExits)
{
    TempDir dir;
    IpcProcess ipc(dir.path());
    std::vector<int> ids;
    for (int i = 0; i < 20; ++i)
        ids.push_back(ipc.send("vault_status"));
    ipc.send("tree_load");
    EXPECT_EQ(ipc.finish(), 0);
    // finish() has read every line up to the end of output.
    for (auto const id : ids)
        EXPECT_EQ(ipc.reply(id, std::chrono::milliseconds(0))["ok"], true) << id;
}
