#include "sftp/partial_journal.h"

#include "handle/unique_fd.h"
#include "sftp/partial_record_text.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using row_label::PrintTo;

// A run that ended long ago: its lock is gone.
constexpr std::string_view ended_run = "0123456789abcdef";
constexpr char const* server = "ich@server:22";

class PartialJournalTest : public testing::Test {
public:
    fs::path file(fs::path const& path)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "inhalt";
        return path;
    }
    static FileIdentity identity_of(fs::path const& path)
    {
        struct stat info { };
        EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
        return FileIdentity { info.st_dev, info.st_ino };
    }

protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "vantorel-journal-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        fs::create_directories(m_dir / "sftp-teile");
        chmod((m_dir / "sftp-teile").c_str(), 0700);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    // A record as an ended run left it, under a record's name.
    void left(std::string const& token, std::string const& where, std::string const& text)
    {
        std::ofstream(
            m_dir / "sftp-teile" / (std::string(ended_run) + "." + token + "." + where), std::ios::binary)
            << text;
    }
    void left_local(std::string const& token, std::string const& path, FileIdentity identity)
    {
        left(token, "lokal", record_text(PartialRecordText { {}, path, identity }));
    }
    std::set<std::string> records() const
    {
        std::set<std::string> names;
        for (auto const& entry : fs::directory_iterator(m_dir / "sftp-teile"))
            if (!entry.path().filename().string().ends_with(".lauf"))
                names.insert(entry.path().filename());
        return names;
    }
    std::size_t set_aside() const
    {
        auto const names = records();
        return static_cast<std::size_t>(
            std::ranges::count_if(names, [](auto const& name) { return name.starts_with("beiseite."); }));
    }

    fs::path m_dir;
};

struct LocalCase {
    char const* label;
    // Makes the files and returns the record's path and the identity it names; `kept` is the file that
    // must still be there after the start.
    std::function<std::pair<std::string, FileIdentity>(
        PartialJournalTest&, fs::path const& dir, fs::path& kept)>
        lay_out;
};

class LeftLocalRecord : public PartialJournalTest, public testing::WithParamInterface<LocalCase> { };

// A record is taken as its run wrote it only where it still names that run's file exactly; whatever else
// it names stays, the record goes or is set aside, and the start goes on.
TEST_P(LeftLocalRecord, RemovesNothingButTheFileTheRunMade)
{
    fs::path kept;
    auto const [path, identity] = GetParam().lay_out(*this, m_dir, kept);
    left_local("00000000000000a1", path, identity);
    auto const journal = PartialJournal::open(m_dir);
    journal->settle_left();
    EXPECT_TRUE(fs::exists(fs::symlink_status(kept))) << kept;
    EXPECT_TRUE(records().empty() || set_aside() == records().size()) << testing::PrintToString(records());
    auto const record = journal->record_remote(server, "/srv/.cafe.vantorel-part");
    EXPECT_TRUE(record.has_value()) << record.error();
}

INSTANTIATE_TEST_SUITE_P(All, LeftLocalRecord,
    testing::Values(LocalCase { "nul_in_path",
                        [](auto& test, fs::path const& dir, fs::path& kept) {
                            kept = test.file(dir / "report.txt");
                            return std::pair { (dir / "report.txt").string()
                                    + std::string("\0/.99.vantorel-part", 19),
                                test.identity_of(kept) };
                        } },
        LocalCase { "final_name",
            [](auto& test, fs::path const& dir, fs::path& kept) {
                kept = test.file(dir / "bericht.pdf");
                return std::pair { kept.string(), test.identity_of(kept) };
            } },
        LocalCase { "relative_path",
            [](auto& test, fs::path const& dir, fs::path& kept) {
                kept = test.file(dir / ".0a.vantorel-part");
                EXPECT_EQ(chdir(dir.c_str()), 0);
                return std::pair { std::string(".0a.vantorel-part"), test.identity_of(kept) };
            } },
        LocalCase { "link_in_folder_path",
            [](auto& test, fs::path const& dir, fs::path& kept) {
                kept = test.file(dir / "echt" / ".0b.vantorel-part");
                fs::create_directory_symlink(dir / "echt", dir / "verweis");
                return std::pair { (dir / "verweis" / ".0b.vantorel-part").string(), test.identity_of(kept) };
            } },
        LocalCase { "link_as_the_file",
            [](auto& test, fs::path const& dir, fs::path& kept) {
                auto const target = test.file(dir / "ziel.txt");
                kept = dir / ".0c.vantorel-part";
                fs::create_symlink(target, kept);
                return std::pair { kept.string(), test.identity_of(kept) };
            } },
        LocalCase { "another_file_at_the_name",
            [](auto& test, fs::path const& dir, fs::path& kept) {
                kept = test.file(dir / ".0d.vantorel-part");
                auto const identity = test.identity_of(kept);
                fs::remove(kept);
                test.file(dir / "platzhalter");
                test.file(kept);
                return std::pair { kept.string(), identity };
            } },
        LocalCase { "another_users_file",
            [](auto& test, fs::path const& dir, fs::path& kept) {
                kept = test.file(dir / ".0e.vantorel-part");
                // Only root can give a file away; as anyone else the file is already the user's own.
                if (geteuid() == 0)
                    EXPECT_EQ(chown(kept.c_str(), 65534, 65534), 0);
                else
                    kept = test.file(dir / "bleibt.txt");
                return std::pair { kept.string(), test.identity_of(kept) };
            } }),
    [](auto const& info) { return std::string(info.param.label); });

// The file the run made goes, wherever it is: line breaks in its folder's name, links on the way to it
// when it was made, which the record resolves.
TEST_F(PartialJournalTest, TheStartRemovesTheFilesEndedRunsMade)
{
    auto const folder = m_dir / "zeile\neins\r\nzwei";
    fs::create_directories(folder);
    fs::create_directory_symlink(folder, m_dir / "verweis");
    auto const partial = m_dir / "verweis" / ".00ff.vantorel-part";
    auto const final_file = file(folder / "bericht.pdf");
    {
        auto const ended = PartialJournal::open(m_dir);
        UniqueFd made(::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        ASSERT_TRUE(made);
        auto const record = ended->record_local(partial.string(), made.get());
        ASSERT_TRUE(record.has_value()) << record.error();
        ASSERT_EQ(records().size(), 1u);
        // A second program on the same data folder while the first runs leaves its files alone.
        PartialJournal::open(m_dir)->settle_left();
        EXPECT_TRUE(fs::exists(partial));
        EXPECT_EQ(records().size(), 1u);
    }
    auto const next = PartialJournal::open(m_dir);
    next->settle_left();
    EXPECT_FALSE(fs::exists(folder / ".00ff.vantorel-part"));
    EXPECT_TRUE(fs::exists(final_file));
    EXPECT_TRUE(records().empty());
    // The ended runs' locks go with their last records; the living run's stays.
    std::size_t locks = 0;
    for (auto const& entry : fs::directory_iterator(m_dir / "sftp-teile"))
        locks += entry.path().filename().string().ends_with(".lauf");
    EXPECT_EQ(locks, 1u);
}

// What cannot be read names nothing: it is set aside and no file is touched.
TEST_F(PartialJournalTest, AnUnreadableRecordIsSetAside)
{
    auto const partial = file(m_dir / ".0123abcd.vantorel-part");
    auto const identity = identity_of(partial);
    auto const whole = record_text(PartialRecordText { {}, partial.string(), identity });
    left("00000000000000b1", "lokal", whole.substr(0, whole.size() - 3));
    left("00000000000000b2", "lokal", "frueher\n\n" + partial.string() + "\n");
    left("00000000000000b3", "lokal", whole + "x");
    left("00000000000000b4", "lokal", std::string(20000, 'x'));
    left("00000000000000b5", "lokal.neu", whole);
    PartialJournal::open(m_dir)->settle_left();
    EXPECT_TRUE(fs::exists(partial));
    EXPECT_EQ(records().size(), 4u) << testing::PrintToString(records());
    EXPECT_EQ(set_aside(), 4u);
}

// A server's records wait for a connection to it, which takes only whole ones of ended runs whose paths
// the server can take; records of servers never reached again go after the bound, without a removal.
TEST_F(PartialJournalTest, AConnectionTakesOnlyWhatEndedRunsLeftOfItsServer)
{
    std::string where;
    {
        auto const ended = PartialJournal::open(m_dir);
        auto const record = ended->record_remote(server, "/srv/zeile\nzwei/.beef.vantorel-part");
        ASSERT_TRUE(record.has_value()) << record.error();
        auto const name = *records().begin();
        where = name.substr(name.rfind('.') + 1);
        auto const live = PartialJournal::open(m_dir);
        EXPECT_TRUE(live->take_left(server).empty());
        EXPECT_TRUE(ended->take_left(server).empty());
    }
    auto const remote = [](std::string const& path) {
        return record_text(PartialRecordText { server, path, std::nullopt });
    };
    left("00000000000000c1", where, remote(std::string("/srv/report.txt\0/.99.vantorel-part", 34)));
    left("00000000000000c2", where, remote("srv/.98.vantorel-part"));
    left("00000000000000c3", where, remote("/srv/bericht.pdf"));
    left("00000000000000c4", where,
        record_text(PartialRecordText { "du@server:22", "/srv/.97.vantorel-part", {} }));
    left("00000000000000c5", where, remote("/srv/.96.vantorel-part"));
    auto const old = m_dir / "sftp-teile" / (std::string(ended_run) + ".00000000000000c5." + where);
    auto const month_ago = fs::file_time_type::clock::now() - std::chrono::hours(31 * 24);
    fs::last_write_time(old, month_ago);

    auto const journal = PartialJournal::open(m_dir);
    journal->settle_left();
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(journal->take_left("ich@anderer:22").empty());
    auto const taken = journal->take_left(server);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken.front().path(), "/srv/zeile\nzwei/.beef.vantorel-part");
    EXPECT_EQ(set_aside(), 4u);
    EXPECT_EQ(records().size(), 5u);
    // Taken over: no other program takes it too, and once its removal is answered it goes.
    EXPECT_TRUE(PartialJournal::open(m_dir)->take_left(server).empty());
    taken.front().clear();
    EXPECT_EQ(records().size(), 4u);
}

// A journal folder that is a link or no folder is not followed: nothing in what it leads to is touched,
// and a record fails with the reason in German.
TEST_F(PartialJournalTest, AJournalFolderThatIsNoFolderOfOursIsLeftAlone)
{
    auto const elsewhere = m_dir / "woanders";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / (std::string(ended_run) + ".00000000000000d1.lokal")) << "frueher\n\n/x\n";
    auto const partial = file(elsewhere / ".0123.vantorel-part");
    fs::remove_all(m_dir / "sftp-teile");
    fs::create_directory_symlink(elsewhere, m_dir / "sftp-teile");
    auto const linked = PartialJournal::open(m_dir);
    linked->settle_left();
    EXPECT_TRUE(fs::exists(partial));
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 2);
    auto const refused = linked->record_remote(server, "/srv/.1.vantorel-part");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), (m_dir / "sftp-teile").string() + ": Kein Ordner (os error 20)");

    fs::remove(m_dir / "sftp-teile");
    std::ofstream(m_dir / "sftp-teile") << "datei";
    auto const plain = PartialJournal::open(m_dir)->record_remote(server, "/srv/.1.vantorel-part");
    ASSERT_FALSE(plain.has_value());
    EXPECT_EQ(plain.error(), (m_dir / "sftp-teile").string() + ": Kein Ordner (os error 20)");
}

} // namespace
