#include "store_test_support.h"

#include "backup/backup.h"

#include <fstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

std::string file_text(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

std::vector<std::string> folder_entries(fs::path const& folder)
{
    std::vector<std::string> out;
    for (auto const& entry : fs::directory_iterator(folder))
        out.push_back(entry.path().filename().native());
    std::sort(out.begin(), out.end());
    return out;
}

void write_file(fs::path const& path, std::string const& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST(BackupFresh, TakesTheNextFreeNameAndNeverReplacesOne)
{
    TempDir dir;
    auto store = expect_ok(store_open(dir.path() / "data" / "vantorel.db"));
    expect_ok(store.db().execute("CREATE TABLE probe(x); INSERT INTO probe VALUES (42);"));
    auto const name = [&](unsigned n) { return dir.path() / safety_copy_name("2026-03-03_09-05", n); };
    write_file(name(1), "erste Kopie");
    write_file(name(2), "zweite Kopie");

    auto const made = expect_ok(store_backup_fresh(store, name));
    EXPECT_EQ(made, name(3));
    EXPECT_EQ(made.filename(), "vantorel-vor-wiederherstellung-2026-03-03_09-05-3.db");
    EXPECT_EQ(file_text(name(1)), "erste Kopie");
    EXPECT_EQ(file_text(name(2)), "zweite Kopie");
    // No temporary file is left beside the copies.
    EXPECT_EQ(folder_entries(dir.path()).size(), 4u);
    auto copy = expect_ok(store_open(made));
    EXPECT_EQ(query_int(copy.db(), "SELECT x FROM probe"), 42);
}

TEST(StoreClose, IsRefusedWhileAStatementLivesAndTheStoreStaysUsable)
{
    TempDir dir;
    auto store = expect_ok(store_open(dir.path() / "vantorel.db"));
    {
        auto statement = expect_ok(store.db().prepare("SELECT 1"));
        auto closed = store.close();
        ASSERT_FALSE(closed);
        EXPECT_EQ(closed.error().kind(), CoreError::Kind::Db);
    }
    EXPECT_EQ(query_int(store.db(), "SELECT 7"), 7);
    expect_ok(store.close());
    // The last connection's close folds the WAL into the file and removes it.
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string> { "vantorel.db" });
}

TEST(AsideDatabase, PutsTheFilesBackAndDropsAJournalThatWasNotSetAside)
{
    TempDir dir;
    auto const live = dir.path() / "vantorel.db";
    auto const aside = dir.path() / ".vorher.db";
    write_file(live, "alt");
    write_file(dir.path() / "vantorel.db-wal", "alter wal");
    {
        auto set = expect_ok(AsideDatabase::set_aside(live, aside));
        EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string> { ".vorher.db", ".vorher.db-wal" }));
        write_file(live, "neu");
        write_file(dir.path() / "vantorel.db-shm", "neuer shm");
        expect_ok(set.put_back());
    }
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string> { "vantorel.db", "vantorel.db-wal" }));
    EXPECT_EQ(file_text(live), "alt");
    EXPECT_EQ(file_text(dir.path() / "vantorel.db-wal"), "alter wal");

    // Discarded, the set-aside files are gone and the new file stays; an early return puts back.
    {
        auto set = expect_ok(AsideDatabase::set_aside(live, aside));
        write_file(live, "neu");
        set.discard();
    }
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string> { "vantorel.db" });
    EXPECT_EQ(file_text(live), "neu");
    {
        auto set = expect_ok(AsideDatabase::set_aside(live, aside));
    }
    EXPECT_EQ(file_text(live), "neu");
}

TEST(PrivateFile, CopiesPrivatelyNeverOverAFileAndNamesTheSource)
{
    TempDir dir;
    auto const source = dir.path() / "quelle.db";
    write_file(source, std::string(200'000, 'x'));
    ::chmod(source.c_str(), 0644);
    auto const target = dir.path() / "kopie.db";
    {
        auto copy = expect_ok(PrivateFile::copy_of(source, target));
        EXPECT_EQ(file_text(target), file_text(source));
        struct stat info { };
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);

        auto again = PrivateFile::copy_of(source, target);
        ASSERT_FALSE(again);
        EXPECT_EQ(core_error_text(again.error()), source.string() + ": File exists (os error 17)");
    }
    // Not kept: the copy goes with its owner.
    EXPECT_FALSE(fs::exists(target));
    auto const missing = PrivateFile::copy_of(dir.path() / "fehlt.db", target);
    ASSERT_FALSE(missing);
    EXPECT_EQ(core_error_text(missing.error()),
        (dir.path() / "fehlt.db").string() + ": No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(target));
}

} // namespace
