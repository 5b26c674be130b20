/*
 * Tests the file that keeps the vault's data key for an unlock without a password. Writing passes
 * the key through a KeyProtector and stores the resulting blob; unlocking reads the blob,
 * unprotects it and hands the key to a callback whose answer decides whether the file stays.
 * FakeProtector and the fixture's callback stand at the two ends of that path, so a test can make
 * either one fail. The rule behind most cases is that a lasting refusal deletes the file while a
 * failure that may pass keeps it.
 */
#include "secure/byte_view.h"
#include "store_test_support.h"
#include "vault/remembered_key.h"
#include "vault/sealed_blob.h"
#include "vault/vault_constants.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {

// Seals with a fixed key of its own, like a per-user protector key; can be made unreachable.
class FakeProtector final : public KeyProtector {
public:
    bool reachable = true;
    SecretKey key = SecretKey::random();

    Result<std::vector<std::uint8_t>> protect(
        std::span<std::uint8_t const> data, std::span<std::uint8_t const> entropy) override
    {
        if (!reachable)
            return std::unexpected(CoreError::crypto("nicht erreichbar"));
        return seal_blob(key, data, entropy);
    }

    // There are three outcomes. An error means the protector could not be asked, an empty optional
    // means it refused the blob, and otherwise the key bytes come back. remembered_key_unlock
    // depends on the difference: it keeps the file in the first case and deletes it in the second.
    Result<std::optional<SecretBytes>> unprotect(
        std::span<std::uint8_t const> blob, std::span<std::uint8_t const> entropy) override
    {
        if (!reachable)
            return std::unexpected(CoreError::crypto("nicht erreichbar"));
        return open_blob(key, blob, entropy);
    }
};

// A file that cannot be opened yields an empty vector, not an error.
std::vector<std::uint8_t> read_bytes(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

class RememberedKey : public testing::Test {
protected:
    // Must stay ahead of file, whose initializer uses the directory; members are initialized in
    // the order of their declaration.
    TempDir dir;
    std::filesystem::path file = remembered_key_path(dir.path());
    FakeProtector protector;
    SecretKey data_key = SecretKey::random();

    // Stands in for the vault unlock; records the key it was given.
    std::vector<std::uint8_t> offered;
    Result<void> unlock_answer {};
    // The callback stores the key before it answers, so offered is filled even when unlock_answer
    // is an error. If it stays empty after being cleared, the callback was never reached.
    bool unlock_with_file()
    {
        return remembered_key_unlock(
            file, protector, [this](std::span<std::uint8_t const> key) -> Result<void> {
                offered.assign(key.begin(), key.end());
                return unlock_answer;
            });
    }
};

} // namespace

TEST_F(RememberedKey, FileHoldsExactlyTheProtectedKeyPrivately)
{
    EXPECT_EQ(file.filename(), "vault.dpapi");
    EXPECT_FALSE(remembered_key_exists(file));
    ASSERT_TRUE(remembered_key_write(file, data_key, protector));
    ASSERT_TRUE(remembered_key_exists(file));

    auto const content = read_bytes(file);
    // 32 key bytes plus the 40 bytes that sealing adds.
    EXPECT_EQ(content.size(), 72u);
    auto const opened = open_blob(protector.key, content, byte_view(remember_entropy));
    ASSERT_TRUE(opened);
    EXPECT_TRUE(std::ranges::equal(*opened, data_key.bytes()));

    struct stat status { };
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // Counts the entries of the directory, so a temporary file that was not renamed or removed
    // would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "no temporary file left";

    // Rewriting replaces the whole file, also one that was wider open before.
    ::chmod(file.c_str(), 0644);
    ASSERT_TRUE(remembered_key_write(file, data_key, protector));
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(read_bytes(file).size(), 72u);
}

TEST_F(RememberedKey, UnlockOffersTheKeyAndKeepsTheFile)
{
    ASSERT_TRUE(remembered_key_write(file, data_key, protector));
    EXPECT_TRUE(unlock_with_file());
    EXPECT_TRUE(std::ranges::equal(offered, data_key.bytes()));
    EXPECT_TRUE(remembered_key_exists(file));
}

// The file goes only when its key is refused for good, never on a failure that may pass.
TEST_F(RememberedKey, FileIsDeletedOnlyWhenTheKeyIsRefused)
{
    struct Case {
        char const* label;
        bool reachable;
        std::optional<CoreError> unlock_error;
        bool damage;
        bool kept;
    };
    for (auto const& c : {
             Case { "vault refuses the key", true, CoreError::wrong_password(), false, false },
             Case { "blob altered", true, std::nullopt, true, false },
             Case { "protector unreachable", false, std::nullopt, false, true },
             Case { "store failure", true, CoreError::db("database is locked"), false, true },
         }) {
        // Writing needs the protector as well, and the case before may have left it unreachable.
        protector.reachable = true;
        ASSERT_TRUE(remembered_key_write(file, data_key, protector));
        if (c.damage) {
            // Opening for both reading and writing keeps the content, so one byte inside the
            // 72-byte blob is overwritten and the length stays the same.
            std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
            out.seekp(30);
            out.put('\x55');
        }
        protector.reachable = c.reachable;
        unlock_answer = c.unlock_error ? Result<void>(std::unexpected(*c.unlock_error)) : Result<void> {};
        EXPECT_FALSE(unlock_with_file()) << c.label;
        EXPECT_EQ(remembered_key_exists(file), c.kept) << c.label;
    }

    // Another protector key: the file of another account does not open.
    protector.reachable = true;
    unlock_answer = {};
    ASSERT_TRUE(remembered_key_write(file, data_key, protector));
    protector.key = SecretKey::random();
    // The cases above left a key in here. Only after clearing does an empty vector prove that the
    // callback did not run.
    offered.clear();
    EXPECT_FALSE(unlock_with_file());
    EXPECT_TRUE(offered.empty());
    EXPECT_FALSE(remembered_key_exists(file));
}

TEST_F(RememberedKey, MissingOrUnreadableFileIsLeftAlone)
{
    EXPECT_FALSE(unlock_with_file());
    EXPECT_FALSE(remembered_key_exists(file)) << "nothing is created";

    std::filesystem::create_directory(file); // exists, but cannot be read as a file
    EXPECT_FALSE(unlock_with_file());
    EXPECT_TRUE(std::filesystem::is_directory(file));
}

TEST_F(RememberedKey, WriteFailuresKeepTheOldFile)
{
    ASSERT_TRUE(remembered_key_write(file, data_key, protector));
    auto const before = read_bytes(file);

    protector.reachable = false;
    // The protector fails before there is anything new to store, so the old blob must survive byte
    // for byte.
    EXPECT_EQ(remembered_key_write(file, SecretKey::random(), protector),
        std::unexpected(CoreError::crypto("nicht erreichbar")));
    EXPECT_EQ(read_bytes(file), before);

    protector.reachable = true;
    // The parent folder does not exist and is not created on the way; the system's error for it
    // comes back as the text below.
    auto const missing = remembered_key_write(dir.path() / "gone" / "vault.dpapi", data_key, protector);
    ASSERT_FALSE(missing);
    EXPECT_EQ(core_error_text(missing.error()), "Datei oder Ordner nicht gefunden (os error 2)");
}

TEST_F(RememberedKey, DeleteIgnoresAMissingFile)
{
    remembered_key_delete(file);
    ASSERT_TRUE(remembered_key_write(file, data_key, protector));
    remembered_key_delete(file);
    EXPECT_FALSE(remembered_key_exists(file));
}
