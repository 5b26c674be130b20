/*
 * Checks the autostart entry against real files, and the quoting of a program path for its Exec
 * line. Each fixture test gets a fresh temporary directory, builds an Autostart whose config
 * folder lies inside it, and compares the answers with the file on disk. Some tests append lines
 * to what enable wrote, as a desktop would. The DesktopExec table needs no file.
 */
#include "autostart/autostart.h"

#include "fixtures/row_label.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

using row_label::PrintTo;

namespace fs = std::filesystem;

namespace {

std::string read_text(fs::path const& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class AutostartFile : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/autostart-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    Autostart entry(fs::path executable = "/opt/Olvande Corvantis/vantorel") const
    {
        // The config folder does not exist yet, so enable has to create the folders above the
        // entry as well.
        return Autostart(m_dir / "config", std::move(executable), "Olvande Corvantis");
    }

    fs::path m_dir;
};

} // namespace

TEST_F(AutostartFile, EnableWritesAQuotedEntryAndDisableRemovesIt)
{
    Autostart autostart = entry();
    EXPECT_EQ(autostart.file(), m_dir / "config/autostart/com.vantorel.app.desktop");
    ASSERT_EQ(autostart.is_enabled(), false);

    ASSERT_TRUE(autostart.enable());
    EXPECT_EQ(autostart.is_enabled(), true);
    std::string text = read_text(autostart.file());
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(text.find("\nName=Olvande Corvantis\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=\"/opt/Olvande Corvantis/vantorel\"\n"), std::string::npos);

    ASSERT_TRUE(autostart.disable());
    EXPECT_EQ(autostart.is_enabled(), false);
    EXPECT_FALSE(fs::exists(autostart.file()));
    EXPECT_TRUE(autostart.disable()) << "disabling a missing entry is not an error";
}

TEST_F(AutostartFile, SwitchedOffByTheDesktopCountsAsDisabledAndEnableClearsIt)
{
    for (std::string_view off : { "Hidden=true", "X-GNOME-Autostart-enabled=false" }) {
        Autostart autostart = entry();
        ASSERT_TRUE(autostart.enable());
        {
            // The inner scope closes the stream, so the line is on disk before is_enabled reads
            // the file.
            std::ofstream out(autostart.file(), std::ios::app);
            out << off << "\n";
        }
        EXPECT_EQ(autostart.is_enabled(), false) << off;
        ASSERT_TRUE(autostart.enable());
        EXPECT_EQ(autostart.is_enabled(), true) << off;
    }
}

TEST_F(AutostartFile, SwitchOffInAnotherGroupDoesNotCount)
{
    Autostart autostart = entry();
    ASSERT_TRUE(autostart.enable());
    {
        std::ofstream out(autostart.file(), std::ios::app);
        // The new group header ends the group before it, so this Hidden line belongs to the other
        // group.
        out << "[Desktop Action other]\nHidden=true\n";
    }
    EXPECT_EQ(autostart.is_enabled(), true);
}

TEST_F(AutostartFile, EntryThatCannotBeReadOrWrittenIsAnError)
{
    Autostart autostart = entry();
    // A directory at the entry's own path makes reading and writing fail even for root, which
    // permission bits would not.
    fs::create_directories(autostart.file());
    EXPECT_FALSE(autostart.is_enabled().has_value());
    EXPECT_FALSE(autostart.enable().has_value());
    EXPECT_FALSE(autostart.disable().has_value());
}

struct ExecCase {
    char const* label;
    std::string_view path;
    std::string_view exec;
};
class DesktopExec : public testing::TestWithParam<ExecCase> { };

TEST_P(DesktopExec, QuotesAndEscapes)
{
    EXPECT_EQ(desktop_exec_value(GetParam().path), GetParam().exec);
}

// Two layers of escaping apply: quoting puts a backslash before the character, and the desktop
// file's string rules double that backslash. A quote therefore gets two backslashes, and a single
// backslash becomes four. A percent sign is doubled because it starts a field code.
INSTANTIATE_TEST_SUITE_P(All, DesktopExec,
    testing::Values(ExecCase { "plain", "/usr/bin/vantorel", R"("/usr/bin/vantorel")" },
        ExecCase { "blank", "/opt/A B/vantorel", R"("/opt/A B/vantorel")" },
        ExecCase { "quote", R"(/opt/a"b/v)", R"("/opt/a\\"b/v")" },
        ExecCase { "dollar_backtick", "/opt/$x`y`/v", R"("/opt/\\$x\\`y\\`/v")" },
        ExecCase { "backslash", R"(/opt/a\b/v)", R"("/opt/a\\\\b/v")" },
        ExecCase { "percent", "/opt/100%/v", R"("/opt/100%%/v")" },
        ExecCase { "newline", "/opt/a\nb/v", R"("/opt/a\nb/v")" }),
    [](auto const& info) { return std::string(info.param.label); });
