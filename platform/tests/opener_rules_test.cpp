#include "opener/opener.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

struct UrlCase {
    char const* label;
    std::string_view url;
    bool allowed;
};
class OpenerUrl : public testing::TestWithParam<UrlCase> { };

TEST_P(OpenerUrl, OnlyWebMailAndPhone)
{
    EXPECT_EQ(opener_url_allowed(GetParam().url), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(All, OpenerUrl,
    testing::Values(UrlCase { "https", "https://example.org/a?b#c", true },
        UrlCase { "http_upper", "HTTP://example.org/", true },
        UrlCase { "mailto", "mailto:a@example.org", true }, UrlCase { "tel", "tel:+49301234", true },
        UrlCase { "ftp", "ftp://example.org/", false }, UrlCase { "file", "file:///etc/passwd", false },
        UrlCase { "javascript", "javascript:alert(1)", false },
        UrlCase { "relative", "/usr/bin/xterm", false }, UrlCase { "empty", "", false },
        UrlCase { "scheme_prefix", "https-evil:x", false }),
    [](auto const& info) { return std::string(info.param.label); });

TEST(OpenerUrl, RefusedAddressNamesItInTheError)
{
    auto result = opener_open_url("ftp://example.org/");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().detail(), "Diese Adresse kann nicht geöffnet werden: ftp://example.org/");
}

TEST(OpenerPath, FilesAndFoldersPassExecutablesAndEntriesDoNot)
{
    char pattern[] = "/tmp/opener-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fs::path dir = pattern;
    auto write = [&](char const* name, char const* text, fs::perms perms) {
        std::ofstream(dir / name) << text;
        fs::permissions(dir / name, perms);
        return (dir / name).string();
    };
    std::string document = write("report.txt", "hello\n", fs::perms::owner_read | fs::perms::owner_write);
    std::string script = write("run.sh", "#!/bin/sh\n", fs::perms::owner_all);
    std::string entry = write("evil.desktop", "[Desktop Entry]\nType=Application\nExec=xterm\n",
        fs::perms::owner_read | fs::perms::owner_write);

    EXPECT_TRUE(opener_check_path(dir.string()));
    EXPECT_TRUE(opener_check_path(document));
    EXPECT_FALSE(opener_check_path(script));
    EXPECT_FALSE(opener_check_path(entry));
    EXPECT_FALSE(opener_check_path("report.txt")) << "relative";
    EXPECT_FALSE(opener_check_path((dir / "missing").string()));
    fs::remove_all(dir);
}
