#include "sftp/partial_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

class PartialJournalTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "vantorel-journal-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        fs::create_directories(m_dir / "sftp-teile");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // A record as an earlier program left it.
    void left(std::string const& name, std::string const& text)
    {
        std::ofstream(m_dir / "sftp-teile" / name) << text;
    }
    fs::path file(std::string const& name)
    {
        auto const path = m_dir / name;
        std::ofstream(path) << "inhalt";
        return path;
    }
    std::set<std::string> records() const
    {
        std::set<std::string> names;
        for (auto const& entry : fs::directory_iterator(m_dir / "sftp-teile"))
            names.insert(entry.path().filename());
        return names;
    }

    fs::path m_dir;
};

// The start removes the local partial files an earlier program recorded and nothing else: a record that
// names a final file (or is cut short) goes without touching any file, a server's record waits for its
// connection.
TEST_F(PartialJournalTest, TheStartRemovesOnlyLocalPartialFiles)
{
    auto const partial = file(".0123abcd.vantorel-part");
    auto const final_file = file("bericht.pdf");
    left("a1", "frueher\n\n" + partial.string() + "\n");
    left("a2", "frueher\n\n" + final_file.string() + "\n");
    left("a3", "frueher\n\n" + partial.string());
    left("a4.neu", "frueher\n");
    left("a5", "frueher\nich@server:22\n/srv/.beef.vantorel-part\n");

    PartialJournal const journal(m_dir);
    journal.remove_local();
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_TRUE(fs::exists(final_file));
    EXPECT_EQ(records(), std::set<std::string> { "a5" });

    auto const remote = journal.records_of("ich@server:22");
    ASSERT_EQ(remote.size(), 1u);
    EXPECT_EQ(remote.front().path(), "/srv/.beef.vantorel-part");
    EXPECT_TRUE(journal.records_of("ich@anderer:22").empty());
    remote.front().clear();
    EXPECT_TRUE(records().empty());
}

// What this program records is its own transfers' in flight: a connection of another session to the
// same server never takes it for a leftover.
TEST_F(PartialJournalTest, AConnectionLeavesThisProgramsRecordsAlone)
{
    PartialJournal const journal(m_dir);
    auto const record = journal.record("ich@server:22", "/srv/.cafe.vantorel-part");
    ASSERT_TRUE(record.has_value()) << record.error();
    EXPECT_EQ(records().size(), 1u);
    EXPECT_TRUE(journal.records_of("ich@server:22").empty());
    record->clear();
    EXPECT_TRUE(records().empty());
}

} // namespace
