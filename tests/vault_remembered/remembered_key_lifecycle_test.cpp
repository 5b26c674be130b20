/*
 * Takes the remembered-key file through its whole life against a keyring and store of the test's
 * own: first setup, writing, a restart, a password change, damage, and a keyring that is gone.
 * Each test builds an Installation below the service fixture's root and plays a restart by
 * forgetting the key in VaultState while store and file stay in place. The vault has to be
 * unlocked before remember is called, and locked again before an unlock by the file proves
 * anything. Two outcomes are kept apart: a file that turns out useless is deleted, while a keyring
 * that cannot be asked leaves it alone.
 */
#include "vault/remembered_key.h"
#include "vault/vault_lifecycle.h"

#include "with_secret_service.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {

constexpr std::string_view password = "richtig-und-lang";

// Throws the error's text when a Result failed, so a broken setup step ends the test there instead
// of reading a value that is not present.
template <typename T>
T ok(Result<T> result)
{
    if (!result)
        throw std::runtime_error(core_error_text(result.error()));
    // Result<void> has no value to move out, so for void this branch is dropped and the function
    // just ends.
    if constexpr (!std::is_void_v<T>)
        return std::move(result).value();
}

std::vector<char> read_bytes(std::filesystem::path const& path)
{
    // A file that cannot be opened reads as an empty vector, so comparing with earlier bytes also
    // notices a missing file.
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

// One data directory with its store and vault, as the program keeps them.
struct Installation {
    explicit Installation(std::filesystem::path dir)
        : data_dir(std::move(dir))
        , store(ok(store_open(data_dir / "vantorel.db")))
    {
    }

    // Must stay declared before store and file: members are initialised in this order, both are
    // built from data_dir, and dir has been moved from by then.
    std::filesystem::path data_dir;
    Store store;
    VaultState state;
    std::filesystem::path file = remembered_key_path(data_dir);

    // What remembering does: copy the key out of the unlocked vault, then protect and write it.
    Result<void> remember(KeyProtector& protector)
    {
        // The key is dereferenced unchecked, so the vault must be unlocked here.
        auto copy = SecretKey::from_bytes(state.key()->bytes());
        return remembered_key_write(file, *copy, protector);
    }

    bool unlock_remembered(KeyProtector& protector)
    {
        // The callback lets the vault itself judge the key, so a key that belongs to another vault
        // counts as a failed unlock.
        return remembered_key_unlock(file, protector,
            [this](std::span<std::uint8_t const> key) { return vault_unlock_with_key(state, store, key); });
    }
};

using RememberedKeyLifecycle = WithSecretService;

} // namespace

TEST_F(RememberedKeyLifecycle, SetupRememberRestartPasswordChange)
{
    Installation app(service->root() / "app");
    EXPECT_FALSE(app.unlock_remembered(protector));
    EXPECT_FALSE(remembered_key_exists(app.file)) << "nothing is created";

    ASSERT_TRUE(vault_initialize(app.state, app.store, password));
    auto const remembered = app.remember(protector);
    ASSERT_TRUE(remembered) << core_error_text(remembered.error());
    struct stat status { };
    ASSERT_EQ(::stat(app.file.c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group and others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // The 32 key bytes plus 40 bytes for nonce and tag.
    EXPECT_EQ(read_bytes(app.file).size(), 72u);

    // The next start: locked, then unlocked by the remembered key alone.
    vault_forget_key(app.state);
    EXPECT_TRUE(app.unlock_remembered(protector));
    EXPECT_TRUE(app.state.unlocked());

    // A password change keeps the file valid.
    auto const file_before = read_bytes(app.file);
    ASSERT_TRUE(vault_rewrap_key(app.state, app.store, password, "das-neue-passwort"));
    vault_forget_key(app.state);
    // The file depends on the vault's key and not on the password, so the same bytes must still
    // unlock after the rewrap.
    EXPECT_EQ(read_bytes(app.file), file_before);
    EXPECT_TRUE(app.unlock_remembered(protector));

    // Unlocking with the password and remembering writes the file again; forgetting deletes it.
    vault_forget_key(app.state);
    ASSERT_TRUE(vault_unlock_with_password(app.state, app.store, "das-neue-passwort"));
    ASSERT_TRUE(app.remember(protector));
    // The key is the same as before, but each protect call takes a fresh nonce, so a rewritten
    // file differs.
    EXPECT_NE(read_bytes(app.file), file_before);
    remembered_key_delete(app.file);
    EXPECT_FALSE(remembered_key_exists(app.file));
    vault_forget_key(app.state);
    EXPECT_FALSE(app.unlock_remembered(protector));
    EXPECT_FALSE(app.state.unlocked());
}

TEST_F(RememberedKeyLifecycle, StaleOrDamagedFileIsDiscarded)
{
    Installation app(service->root() / "app");
    ASSERT_TRUE(vault_initialize(app.state, app.store, password));
    ASSERT_TRUE(app.remember(protector));
    auto const good_file = read_bytes(app.file);

    // The file of an earlier vault, as after a restore or a new store.
    Installation other(service->root() / "other");
    // Both vaults get the same password, so a refusal below can't come from differing passwords.
    ASSERT_TRUE(vault_initialize(other.state, other.store, password));
    // Setup leaves the vault unlocked; without this the unlocked() check below would fail whatever
    // the file did.
    vault_forget_key(other.state);
    std::filesystem::copy_file(app.file, other.file);
    EXPECT_FALSE(other.unlock_remembered(protector));
    EXPECT_FALSE(other.state.unlocked());
    EXPECT_FALSE(remembered_key_exists(other.file));

    // A damaged file.
    vault_forget_key(app.state);
    {
        // Opening with in and out keeps the content, where out alone would cut the file to
        // nothing. The block closes the stream, so the changed byte is on disk before the unlock
        // reads it.
        std::fstream out(app.file, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(50);
        // The exclusive or makes the byte differ from its old value for certain, and the file
        // keeps its length.
        out.put(static_cast<char>(good_file[50] ^ 0x01));
    }
    EXPECT_FALSE(app.unlock_remembered(protector));
    EXPECT_FALSE(remembered_key_exists(app.file));
    EXPECT_FALSE(app.state.unlocked());
}

TEST_F(RememberedKeyLifecycle, UnreachableSecretServiceKeepsTheFile)
{
    Installation app(service->root() / "app");
    ASSERT_TRUE(vault_initialize(app.state, app.store, password));
    ASSERT_TRUE(app.remember(protector));
    auto const file_before = read_bytes(app.file);
    vault_forget_key(app.state);

    service->stop_keyring();
    // No answer from the keyring says nothing about the key, so this unlock fails without deleting
    // the file.
    EXPECT_FALSE(app.unlock_remembered(protector));
    EXPECT_EQ(read_bytes(app.file), file_before);
    ASSERT_TRUE(vault_unlock_with_password(app.state, app.store, password));
    auto const remembered = app.remember(protector);
    ASSERT_FALSE(remembered);
    EXPECT_TRUE(core_error_text(remembered.error()).starts_with("Verschlüsselungsfehler: "));
    EXPECT_EQ(read_bytes(app.file), file_before) << "a failed remember leaves the old file";

    vault_forget_key(app.state);
    auto const restarted = service->start_keyring();
    ASSERT_TRUE(restarted) << restarted.error();
    // The keyring has kept its protector key across the restart, so the old file opens again.
    EXPECT_TRUE(app.unlock_remembered(protector));
}
