#include "ipc_support.h"

#include "fixtures/secret_service.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {

class IpcRememberedKey : public testing::Test {
protected:
    // One Secret Service for the suite: a second one in the same process would meet the D-Bus
    // connection cached for the first.
    static void SetUpTestSuite()
    {
        auto started = SecretServiceFixture::start();
        if (started)
            s_keyring = std::move(*started);
        else
            s_start_error = started.error();
    }
    static void TearDownTestSuite() { s_keyring.reset(); }

    void SetUp() override { ASSERT_TRUE(s_keyring) << s_start_error; }

    std::filesystem::path key_file() const { return dir.path() / "vault.dpapi"; }

    static inline std::unique_ptr<SecretServiceFixture> s_keyring;
    static inline std::string s_start_error;
    TempDir dir;
};

Json status(IpcProcess& ipc)
{
    return ipc.call("vault_status");
}

} // namespace

TEST_F(IpcRememberedKey, UnlocksANewProcessAndSurvivesAPasswordChange)
{
    {
        IpcProcess ipc(dir.path());
        EXPECT_TRUE(ipc.call("vault_setup", Json { { "password", master_password }, { "remember", true } })
                        .is_null());
        EXPECT_EQ(status(ipc)["remembered"], true);
        struct stat info { };
        ASSERT_EQ(stat(key_file().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_TRUE(
            ipc.call("vault_change_password",
                   Json { { "oldPassword", master_password }, { "newPassword", "ein-neues-passwort" } })
                .is_null());
        EXPECT_EQ(ipc.finish(), 0);
    }
    IpcProcess ipc(dir.path());
    EXPECT_EQ(status(ipc).dump(), R"({"initialized":true,"unlocked":false,"remembered":true})");
    EXPECT_EQ(ipc.call("vault_unlock_remembered"), true);
    EXPECT_TRUE(ipc.call("tree_load").is_object());

    // Switching it off deletes the file; while locked the switch is refused and the file stays.
    EXPECT_TRUE(ipc.call("vault_set_remember", Json { { "enabled", false } }).is_null());
    EXPECT_FALSE(std::filesystem::exists(key_file()));
    EXPECT_TRUE(ipc.call("vault_set_remember", Json { { "enabled", true } }).is_null());
    EXPECT_TRUE(std::filesystem::exists(key_file()));
    ipc.call("vault_lock");
    EXPECT_EQ(ipc.call("vault_set_remember", Json { { "enabled", false } }), "Der Tresor ist gesperrt.");
    EXPECT_TRUE(std::filesystem::exists(key_file()));
    // unlock with remember false leaves the file as it is.
    EXPECT_TRUE(ipc.call("vault_unlock", Json { { "password", "ein-neues-passwort" }, { "remember", false } })
                    .is_null());
    EXPECT_TRUE(std::filesystem::exists(key_file()));
}

TEST_F(IpcRememberedKey, KeepsTheFileWhileTheSecretServiceIsAwayAndDropsARefusedOne)
{
    IpcProcess ipc(dir.path());
    ASSERT_TRUE(
        ipc.call("vault_setup", Json { { "password", master_password }, { "remember", true } }).is_null());
    ipc.call("vault_lock");

    // An unreachable Secret Service says nothing about the file.
    s_keyring->stop_keyring();
    EXPECT_EQ(ipc.call("vault_unlock_remembered"), false);
    EXPECT_TRUE(std::filesystem::exists(key_file()));
    auto restarted = s_keyring->start_keyring();
    ASSERT_TRUE(restarted) << restarted.error();
    EXPECT_EQ(ipc.call("vault_unlock_remembered"), true);

    // A damaged file is refused for good and removed.
    ipc.call("vault_lock");
    std::ofstream(key_file(), std::ios::binary | std::ios::trunc) << "kaputt";
    EXPECT_EQ(ipc.call("vault_unlock_remembered"), false);
    EXPECT_FALSE(std::filesystem::exists(key_file()));
    EXPECT_EQ(status(ipc)["unlocked"], false);
    // Without a file there is nothing to try and nothing is created.
    EXPECT_EQ(ipc.call("vault_unlock_remembered"), false);
    EXPECT_FALSE(std::filesystem::exists(key_file()));
}

TEST_F(IpcRememberedKey, SetupWithoutRememberingDeletesAnOldFile)
{
    std::ofstream(key_file(), std::ios::binary) << "von früher";
    IpcProcess ipc(dir.path());
    EXPECT_EQ(status(ipc)["remembered"], true);
    EXPECT_TRUE(
        ipc.call("vault_setup", Json { { "password", master_password }, { "remember", false } }).is_null());
    EXPECT_FALSE(std::filesystem::exists(key_file()));
    // A second setup is refused and does not touch the file.
    std::ofstream(key_file(), std::ios::binary) << "wieder da";
    EXPECT_EQ(ipc.call("vault_setup", Json { { "password", master_password }, { "remember", false } }),
        "Der Tresor ist bereits eingerichtet.");
    EXPECT_TRUE(std::filesystem::exists(key_file()));
}
