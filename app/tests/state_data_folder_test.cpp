#include "state/data_folder.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using row_label::PrintTo;

unsigned mode_of(fs::path const& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return 0;
    return info.st_mode;
}

enum class Before { Missing, MissingParent, Folder, File, OthersFolder };

struct FolderCase {
    char const* label;
    Before before;
    unsigned mode_before;
    bool ok;
    unsigned mode_after;
};

class PrivateFolder : public testing::TestWithParam<FolderCase> {
protected:
    void SetUp() override
    {
        auto pattern = (fs::temp_directory_path() / "vantorel-folder-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        // A parent that others may read, as a home folder often is.
        ASSERT_EQ(::chmod(m_root.c_str(), 0755), 0);
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path m_root;
};

} // namespace

TEST_P(PrivateFolder, CreatesOrTightens)
{
    auto const& row = GetParam();
    fs::path target = m_root / "data";
    switch (row.before) {
    case Before::Missing:
        break;
    case Before::MissingParent:
        target = m_root / "parent" / "data";
        break;
    case Before::Folder:
        ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(target.c_str(), row.mode_before), 0);
        break;
    case Before::File:
        std::ofstream(target) << "x";
        ASSERT_EQ(::chmod(target.c_str(), row.mode_before), 0);
        break;
    case Before::OthersFolder:
        if (::geteuid() != 0)
            GTEST_SKIP() << "only root can make a folder that another user owns";
        ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(target.c_str(), row.mode_before), 0);
        ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
        break;
    }

    auto const prepared = prepare_private_folder(target);
    ASSERT_EQ(prepared.has_value(), row.ok);
    EXPECT_EQ(mode_of(target), row.mode_after);
    if (row.before == Before::MissingParent) {
        EXPECT_EQ(mode_of(target.parent_path()), 040700u) << "a missing parent is made private too";
    }
    EXPECT_EQ(mode_of(m_root), 040755u) << "an existing parent keeps its mode";
}

INSTANTIATE_TEST_SUITE_P(All, PrivateFolder,
    testing::Values(FolderCase { "missing", Before::Missing, 0, true, 040700 },
        FolderCase { "missing_parent", Before::MissingParent, 0, true, 040700 },
        FolderCase { "readable_by_all", Before::Folder, 0755, true, 040700 },
        FolderCase { "readable_by_group", Before::Folder, 0750, true, 040700 },
        FolderCase { "others_may_enter", Before::Folder, 0701, true, 040700 },
        FolderCase { "group_id_bit", Before::Folder, 02770, true, 040700 },
        FolderCase { "already_private", Before::Folder, 0700, true, 040700 },
        FolderCase { "tighter_is_kept", Before::Folder, 0500, true, 040500 },
        FolderCase { "a_file", Before::File, 0644, false, 0100644 },
        FolderCase { "another_users", Before::OthersFolder, 0755, true, 040755 }),
    [](auto const& info) { return std::string(info.param.label); });

TEST(PrivateFolderPath, EmptyIsTheWorkingDirectory)
{
    auto pattern = (fs::temp_directory_path() / "vantorel-folder-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    fs::path const dir = pattern;
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    fs::path const before = fs::current_path();
    fs::current_path(dir);
    auto const prepared = prepare_private_folder("");
    fs::current_path(before);
    EXPECT_TRUE(prepared);
    EXPECT_EQ(mode_of(dir), 040700u);
    fs::remove_all(dir);
}
