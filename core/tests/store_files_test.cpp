/*
 * Checks what opening and backing up a store leave in the file system: file modes, the exact set
 * of files, how unusual paths are taken, and which kind of error a blocked path gives. Every test
 * works in its own temporary folder, and the fixture sets a fixed umask so that the expected modes
 * do not depend on the caller's. The backup tests add an open store with one known value and a
 * separate folder for copies. They list that folder after success and failure alike, so a leftover
 * working file would show.
 */
#include "store_test_support.h"

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Throws when the path cannot be read, so a missing file is not mistaken for one with mode 0.
unsigned mode_of(std::filesystem::path const& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        throw std::runtime_error("stat failed: " + path.native());
    // Drops the file type and keeps the permission and special bits: 0100600 of a regular file
    // becomes 0600.
    return info.st_mode & 07777;
}

// A file that cannot be opened gives an empty text, not an error.
std::string file_text(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

std::vector<std::string> folder_entries(std::filesystem::path const& folder)
{
    std::vector<std::string> out;
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        out.push_back(entry.path().filename().native());
    // The directory iterator gives no fixed order, and the tests compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
}

// A usual umask, under which SQLite alone would create 0644 files.
class StoreFiles : public testing::Test {
protected:
    // The umask belongs to the whole process, so the old one is kept here and put back in
    // TearDown.
    void SetUp() override { m_old_umask = ::umask(022); }
    void TearDown() override { ::umask(m_old_umask); }

    TempDir m_dir;
    mode_t m_old_umask = 0;
};

TEST_F(StoreFiles, DataFolderAndDatabaseFilesArePrivate)
{
    auto const data = m_dir.path() / "a" / "b";
    auto store = expect_ok(store_open(data / "vantorel.db"));
    std::vector<std::uint8_t> const value { 1, 2, 3 };
    // The store has to stay open until the files are listed: SQLite removes the -wal and -shm
    // files when the last connection closes.
    expect_ok(store_meta_set(store, "k", value));

    // Both missing levels are created by the open, and the upper one must be as private as the
    // lower.
    EXPECT_EQ(mode_of(m_dir.path() / "a"), 0700u);
    EXPECT_EQ(mode_of(data), 0700u);
    EXPECT_EQ(folder_entries(data),
        (std::vector<std::string> { "vantorel.db", "vantorel.db-shm", "vantorel.db-wal" }));
    for (auto const* name : { "vantorel.db", "vantorel.db-shm", "vantorel.db-wal" })
        EXPECT_EQ(mode_of(data / name), 0600u) << name;
}

TEST_F(StoreFiles, FolderThatIsAFileIsIoError)
{
    std::ofstream(m_dir.path() / "plain") << "x";
    auto store = store_open(m_dir.path() / "plain" / "vantorel.db");
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error().kind(), CoreError::Kind::Io);
}

TEST_F(StoreFiles, UnopenableFileIsDbError)
{
    // Unlike in the test above, the parent folder is fine here; the name itself is taken by a
    // folder, so the failure comes from the database and not from creating folders.
    std::filesystem::create_directory(m_dir.path() / "vantorel.db");
    auto store = store_open(m_dir.path() / "vantorel.db");
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error().kind(), CoreError::Kind::Db);
}

TEST_F(StoreFiles, RelativeFileNameIsNoUri)
{
    auto const old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(m_dir.path());
    auto store = store_open("file:inventory.db?mode=ro");
    // Put back before the assertion, which returns from the test on failure and would leave later
    // tests in this folder.
    std::filesystem::current_path(old_cwd);
    ASSERT_TRUE(store) << core_error_text(store.error());
    // Read-write despite the "mode=ro", and under exactly the given name.
    expect_ok(store_meta_set(*store, "k", std::vector<std::uint8_t> { 1 }));
    EXPECT_TRUE(std::filesystem::exists(m_dir.path() / "file:inventory.db?mode=ro"));
}

TEST_F(StoreFiles, PathBytesReachTheFileSystemUnchanged)
{
    // Not valid UTF-8: a lossy conversion would write somewhere else.
    std::string const odd_name = "daten-\xff\xfe";
    auto store = expect_ok(store_open(m_dir.path() / odd_name / "vantorel.db"));
    expect_ok(store_backup(store, m_dir.path() / (odd_name + ".db")));
    EXPECT_TRUE(std::filesystem::exists(m_dir.path() / odd_name / "vantorel.db"));
    EXPECT_TRUE(std::filesystem::exists(m_dir.path() / (odd_name + ".db")));
}

// Copies go to a folder of their own, so its listing shows only what the test and the backup put
// there, not the store's own files.
class StoreBackup : public StoreFiles {
protected:
    void SetUp() override
    {
        // The member initialisers have already opened m_store at this point, so the umask of 022
        // applies only to files created from here on, such as the backup targets.
        StoreFiles::SetUp();
        // The zero in the middle would cut the value short if it were ever handled as a C string.
        expect_ok(store_meta_set(m_store, "vault.kdf", std::vector<std::uint8_t> { 7, 0, 7 }));
    }

    Store m_store = expect_ok(store_open(m_dir.path() / "data" / "vantorel.db"));
    std::filesystem::path m_backups = [this] {
        std::filesystem::create_directory(m_dir.path() / "backups");
        return m_dir.path() / "backups";
    }();
};

TEST_F(StoreBackup, CopyHoldsEverythingAndIsPrivate)
{
    auto const target = m_backups / "copy.db";
    // Under umask 022 this file starts as 0644, so the mode check below also proves that the old
    // target's mode is not taken over.
    std::ofstream(target) << "old contents";
    expect_ok(store_backup(m_store, target));

    EXPECT_EQ(mode_of(target), 0600u);
    EXPECT_EQ(folder_entries(m_backups), std::vector<std::string> { "copy.db" });
    // Opened only after the listing, because an open store puts its -wal and -shm files next to
    // the copy.
    auto copy = expect_ok(store_open(target));
    EXPECT_EQ(query_int(copy.db(), "PRAGMA user_version"), 3);
    EXPECT_EQ(expect_ok(store_meta_get(copy, "vault.kdf")), (std::vector<std::uint8_t> { 7, 0, 7 }));
}

TEST_F(StoreBackup, FailedCopyKeepsOldTarget)
{
    auto const target = m_backups / "copy.db";
    std::ofstream(target) << "old contents";
    // VACUUM cannot run inside a transaction, so the copy itself fails.
    expect_ok(m_store.db().execute("BEGIN"));
    auto result = store_backup(m_store, target);
    expect_ok(m_store.db().execute("ROLLBACK"));

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), CoreError::Kind::Db);
    EXPECT_EQ(file_text(target), "old contents");
    EXPECT_EQ(folder_entries(m_backups), std::vector<std::string> { "copy.db" });
}

TEST_F(StoreBackup, TargetThatIsAFolderIsKeptAndIoError)
{
    auto const target = m_backups / "copy.db";
    std::filesystem::create_directory(target);
    // With content inside, the test can tell a folder that was kept from one that was removed and
    // made again.
    std::ofstream(target / "inside") << "x";
    auto result = store_backup(m_store, target);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), CoreError::Kind::Io);
    EXPECT_TRUE(std::filesystem::exists(target / "inside"));
    EXPECT_EQ(folder_entries(m_backups), std::vector<std::string> { "copy.db" });
}

TEST_F(StoreBackup, MissingFolderFails)
{
    auto result = store_backup(m_store, m_dir.path() / "missing" / "copy.db");
    ASSERT_FALSE(result);
    // A backup does not create missing folders, whereas opening a store does.
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "missing"));
}

} // namespace
