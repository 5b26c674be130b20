#include "store_test_support.h"

#include "fixtures/row_label.h"

#include "backup/backup.h"

#include <fstream>
#include <map>
#include <sys/stat.h>

namespace {

using row_label::PrintTo;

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

// Files of a data folder by name, with their contents.
std::map<std::string, std::string> folder_files(fs::path const& folder)
{
    std::map<std::string, std::string> out;
    for (auto const& name : folder_entries(folder))
        out[name] = file_text(folder / name);
    return out;
}

constexpr char const* journal_file = ".vantorel-wiederherstellung.journal";

TEST(RestoreJournal, SwapsInOneRenameAndPutsBackWithoutTheRestoredLog)
{
    TempDir dir;
    auto const live = dir.path() / "vantorel.db";
    write_file(live, "alt");
    auto journal = expect_ok(RestoreJournal::begin(dir.path()));
    write_file(journal.incoming(), "neu");
    std::vector<std::string> steps;
    auto const reached = [&](std::string_view step) {
        steps.emplace_back(step);
        // At every step the live name holds one of the two files, whole.
        EXPECT_TRUE(file_text(live) == "alt" || file_text(live) == "neu") << step;
    };

    // A log that still holds data of the live file: nothing is touched.
    write_file(dir.path() / "vantorel.db-wal", "ungesichert");
    auto const busy = journal.swap_in(reached);
    ASSERT_FALSE(busy);
    EXPECT_EQ(core_error_text(busy.error()), "Ein-/Ausgabefehler: Gerät oder Ressource belegt (os error 16)");
    EXPECT_EQ(file_text(live), "alt");
    fs::remove(dir.path() / "vantorel.db-wal");

    write_file(dir.path() / "vantorel.db-shm", "alter shm");
    expect_ok(journal.swap_in(reached));
    EXPECT_EQ(steps, (std::vector<std::string> { "linked", "renamed" }));
    EXPECT_EQ(file_text(live), "neu");
    // The restored file in use, with a log of its own; putting back must not hand it to the old file.
    write_file(dir.path() / "vantorel.db-wal", "neuer wal");
    write_file(dir.path() / "vantorel.db-shm", "neuer shm");
    expect_ok(journal.put_back(reached));
    EXPECT_EQ(folder_files(dir.path()), (std::map<std::string, std::string> { { "vantorel.db", "alt" } }));

    // Finished, only the restored file remains.
    auto second = expect_ok(RestoreJournal::begin(dir.path()));
    write_file(second.incoming(), "neu");
    expect_ok(second.swap_in([](std::string_view) {}));
    second.finish();
    EXPECT_EQ(folder_files(dir.path()), (std::map<std::string, std::string> { { "vantorel.db", "neu" } }));

    // Given up before the swap, nothing of it remains.
    {
        auto third = expect_ok(RestoreJournal::begin(dir.path()));
        write_file(third.incoming(), "verworfen");
    }
    EXPECT_EQ(folder_files(dir.path()), (std::map<std::string, std::string> { { "vantorel.db", "neu" } }));
}

// A data folder as a crash left it, and what the next start makes of it.
struct CutOff {
    char const* label;
    std::string journal;
    bool incoming;
    bool previous;
    // What the live name holds when the start begins.
    std::string live;
    SettledRestore settled;
    std::map<std::string, std::string> after;
};

class SettleCutOffRestore : public testing::TestWithParam<CutOff> { };

TEST_P(SettleCutOffRestore, LeavesThePreviousOrTheRestoredData)
{
    auto const& row = GetParam();
    TempDir dir;
    write_file(dir.path() / "vantorel.db", row.live);
    write_file(dir.path() / "vault.dpapi", "alter schlüssel");
    if (!row.journal.empty())
        write_file(dir.path() / journal_file, row.journal);
    if (row.incoming)
        write_file(dir.path() / ".vantorel-wiederherstellung-1a2b3c4d.db", "neu");
    if (row.previous)
        write_file(dir.path() / ".vantorel-vorher-1a2b3c4d.db", "alt");
    if (row.live == "neu")
        write_file(dir.path() / "vantorel.db-wal", "neuer wal");

    EXPECT_EQ(expect_ok(settle_cut_off_restore(dir.path())).settled, row.settled);
    EXPECT_EQ(folder_files(dir.path()), row.after);
}

std::string const names = ".vantorel-wiederherstellung-1a2b3c4d.db\n.vantorel-vorher-1a2b3c4d.db\n";
std::map<std::string, std::string> const old_data { { "vantorel.db", "alt" },
    { "vault.dpapi", "alter schlüssel" } };
std::map<std::string, std::string> const new_data { { "vantorel.db", "neu" },
    { "vantorel.db-wal", "neuer wal" } };

INSTANTIATE_TEST_SUITE_P(All, SettleCutOffRestore,
    testing::Values(CutOff { "no_journal", "", false, false, "alt", SettledRestore::None, old_data },
        CutOff {
            "begun_before_the_copy", names + "\n", false, false, "alt", SettledRestore::Undone, old_data },
        CutOff { "copied", names + "\n", true, false, "alt", SettledRestore::Undone, old_data },
        CutOff { "linked", names + "\n", true, true, "alt", SettledRestore::Undone, old_data },
        CutOff {
            "swapping_not_renamed", names + "tausch\n", true, true, "alt", SettledRestore::Undone, old_data },
        CutOff { "renamed", names + "tausch\n", false, true, "neu", SettledRestore::Finished, new_data },
        CutOff { "finished_but_the_journal", names + "tausch\n", false, false, "neu",
            SettledRestore::Finished, new_data },
        CutOff { "putting_back", names + "zurück\n", false, true, "neu", SettledRestore::Undone, old_data },
        CutOff { "put_back_but_the_journal", names + "zurück\n", false, false, "alt", SettledRestore::Undone,
            old_data },
        // A journal that names files outside its own kind touches nothing but itself.
        CutOff { "foreign_names", "../vantorel.db\nvault.dpapi\ntausch\n", false, false, "alt",
            SettledRestore::Undone, old_data }),
    [](auto const& info) { return std::string(info.param.label); });

// The safety copy a journal names: kept and named after a finished restore, removed after an undone
// one; the user is told once what happened. The journal names it before its hidden copy is moved there:
// while that copy is still there, the name holds an earlier file, which stays and is not named.
TEST(SettleCutOffRestore, KeepsTheSafetyCopyOnlyWhenTheRestoreFinished)
{
    std::string const safety = "vantorel-vor-wiederherstellung-2026-01-02_03-04.db";
    std::string const hidden = "." + safety + ".a1B2c3";
    for (bool const finished : { false, true }) {
        for (bool const moved : { true, false }) {
            TempDir dir;
            write_file(dir.path() / "vantorel.db", finished ? "neu" : "alt");
            write_file(dir.path() / safety, moved ? "alt" : "früher");
            if (!moved)
                write_file(dir.path() / hidden, "alt");
            if (!finished)
                write_file(dir.path() / ".vantorel-wiederherstellung-1a2b3c4d.db", "neu");
            write_file(dir.path() / ".vantorel-vorher-1a2b3c4d.db", "alt");
            write_file(dir.path() / journal_file,
                names + (finished ? "tausch\n" : "\n") + safety + "\n" + hidden + "\n");

            auto const settlement = expect_ok(settle_cut_off_restore(dir.path()));
            SCOPED_TRACE(testing::Message() << "finished " << finished << ", moved " << moved);
            EXPECT_EQ(settlement.settled, finished ? SettledRestore::Finished : SettledRestore::Undone);
            EXPECT_EQ(fs::exists(dir.path() / safety), finished || !moved);
            EXPECT_EQ(settlement.safety_copy.has_value(), finished && moved);
            auto const text = restore_settlement_text(settlement);
            if (!finished)
                EXPECT_EQ(text,
                    "Eine unterbrochene Wiederherstellung wurde beim Start rückgängig gemacht; die Daten "
                    "sind "
                    "wie vorher.");
            else if (moved)
                EXPECT_EQ(text,
                    "Eine unterbrochene Wiederherstellung wurde beim Start abgeschlossen. Die Daten von "
                    "vorher "
                    "liegen in "
                        + (dir.path() / safety).string() + ".");
            else
                EXPECT_EQ(text, "Eine unterbrochene Wiederherstellung wurde beim Start abgeschlossen.");
        }
    }
    EXPECT_EQ(restore_settlement_text(RestoreSettlement {}), std::nullopt);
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

        // The copy that cannot be made names itself, not the file it copies.
        auto again = PrivateFile::copy_of(source, target);
        ASSERT_FALSE(again);
        EXPECT_EQ(
            core_error_text(again.error()), target.string() + ": Die Datei existiert bereits (os error 17)");
    }
    // Not kept: the copy goes with its owner.
    EXPECT_FALSE(fs::exists(target));
    auto const missing = PrivateFile::copy_of(dir.path() / "fehlt.db", target);
    ASSERT_FALSE(missing);
    EXPECT_EQ(core_error_text(missing.error()), "Nicht gefunden: " + (dir.path() / "fehlt.db").string());
    EXPECT_FALSE(fs::exists(target));
}

} // namespace
