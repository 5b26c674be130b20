/*
 * Pins down what the opener lets through: which URL schemes pass, and which local paths count as
 * documents or folders rather than programs. The path rows write small files into one temporary
 * directory shared by the suite and run opener_check_path on them. content_type_of asks GIO for a
 * file's type, both to explain a failed row and to test the MIME database itself.
 */
#include "opener/opener.h"

#include "fixtures/row_label.h"

#include "gobject/gobject_ptr.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gio/gio.h>
#include <gtest/gtest.h>

using row_label::PrintTo;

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

// Schemes are matched whole and without regard to case: HTTP passes, while https-evil is a
// different scheme although it begins with https. A bare path has no scheme and is refused.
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

namespace {

using row_label::PrintTo;

// A Windows program as the desktop recognises one: a DOS header whose e_lfanew points at a PE header.
std::string windows_program()
{
    // The zero fill matters: e_lfanew is a four-byte little-endian field at 0x3c, so setting its
    // first byte to 64 makes the whole field 64.
    std::string bytes(128, '\0');
    bytes.replace(0, 2, "MZ");
    bytes[0x3c] = 64;
    // The explicit length keeps the two zero bytes; the literal alone would end at PE.
    bytes.replace(64, 4, std::string("PE\0\0", 4));
    return bytes;
}

// CRC-32 as ZIP uses it, one bit at a time, with the register inverted at the start and at the
// end. The inner mask is all ones when the low bit is set and zero otherwise, so the polynomial is
// applied without a branch.
std::uint32_t crc32(std::string_view data)
{
    std::uint32_t crc = 0xffffffff;
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// A Java archive with one stored manifest: a real ZIP file, as small as one gets.
std::string java_archive()
{
    std::string const name = "META-INF/MANIFEST.MF";
    std::string const content = "Manifest-Version: 1.0\r\nMain-Class: Main\r\n\r\n";
    std::string out;
    // Appends the low bytes of value in little-endian order: 0x04034b50 in four bytes comes out as
    // 50 4b 03 04.
    auto put = [&](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    auto const crc = crc32(content);
    // Both header kinds share these fields in the same order, and the central one adds its own.
    // Before the name, a local header takes 30 bytes and a central one 46.
    auto entry = [&](std::uint32_t signature, bool central) {
        put(signature, 4);
        if (central)
            put(20, 2); // made by
        put(20, 2); // needed to extract
        put(0, 2); // flags
        put(0, 2); // stored
        put(0, 4); // time and date
        put(crc, 4);
        put(content.size(), 4);
        put(content.size(), 4);
        put(name.size(), 2);
        put(0, 2); // extra field
        if (central) {
            put(0, 2); // comment
            put(0, 2); // disk
            put(0, 2); // internal attributes
            put(0, 4); // external attributes
            put(0, 4); // offset of the local header
        }
        out += name;
    };
    entry(0x04034b50, false);
    out += content;
    // Local header, name and content come to 30 + 20 + 43 = 93, the offset of the directory. Its
    // single record is 46 + 20 = 66 bytes long.
    auto const directory_at = out.size();
    entry(0x02014b50, true);
    auto const directory_size = out.size() - directory_at;
    put(0x06054b50, 4);
    put(0, 4); // disks
    put(1, 2);
    put(1, 2);
    put(directory_size, 4);
    put(directory_at, 4);
    put(0, 2); // comment
    return out;
}

// Returns an empty string when the query fails or gives no type. The text belongs to info, so it
// is copied before info is released.
std::string content_type_of(fs::path const& path)
{
    GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    GObjectPtr<GFileInfo> info(g_file_query_info(
        file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    char const* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
    return type ? type : "";
}

// No exec bit, so a row refused with this mode is refused for its content or name, not its
// permissions.
constexpr auto private_file = fs::perms::owner_read | fs::perms::owner_write;

struct PathCase {
    char const* label;
    char const* name; // nullptr: the folder itself
    // A std::string, because the built programs contain zero bytes.
    std::string content;
    fs::perms perms;
    bool allowed;
};

class OpenerPath : public testing::TestWithParam<PathCase> {
protected:
    // The rows share one directory, so their file names have to differ.
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/opener-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        s_dir = pattern;
    }
    static void TearDownTestSuite() { fs::remove_all(s_dir); }

    static std::string write(PathCase const& row)
    {
        fs::path const path = s_dir / row.name;
        // The temporary stream closes at the end of this statement, so the content is written
        // before the mode changes and the check runs.
        std::ofstream(path, std::ios::binary) << row.content;
        fs::permissions(path, row.perms);
        return path.string();
    }

    static inline fs::path s_dir;
};

} // namespace

TEST_P(OpenerPath, PassesDocumentsAndFoldersNotPrograms)
{
    auto const& row = GetParam();
    std::string const path = row.name ? write(row) : s_dir.string();
    auto const checked = opener_check_path(path);
    EXPECT_EQ(checked.has_value(), row.allowed) << content_type_of(path);
    // error() may be read only after a refusal; a program wrongly let through has already failed
    // the line above.
    if (!row.allowed && !checked) {
        EXPECT_EQ(checked.error().detail(), "Programme werden nicht gestartet: " + path);
    }
}

INSTANTIATE_TEST_SUITE_P(All, OpenerPath,
    testing::Values(PathCase { "folder", nullptr, "", {}, true },
        PathCase { "text", "report.txt", "hello\n", private_file, true },
        PathCase { "table", "hosts.csv", "name,host\na,10.0.0.1\n", private_file, true },
        PathCase { "pdf", "manual.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", private_file, true },
        PathCase { "json_data", "settings.json", "{\"a\": 1}\n", private_file, true },
        PathCase { "script_with_exec_bit", "run.sh", "#!/bin/sh\n", fs::perms::owner_all, false },
        PathCase { "script_without_exec_bit", "run-me.sh", "#!/bin/sh\necho\n", private_file, false },
        PathCase { "desktop_entry", "evil.desktop", "[Desktop Entry]\nType=Application\nExec=xterm\n",
            private_file, false },
        PathCase { "windows_program", "setup.exe", windows_program(), private_file, false },
        PathCase { "windows_program_without_extension", "setup", windows_program(), private_file, false },
        PathCase { "java_archive", "tool.jar", java_archive(), private_file, false }),
    [](auto const& info) { return std::string(info.param.label); });

// The rows above rely on the desktop's MIME database telling these formats apart.
TEST(OpenerPathTypes, TheMimeDatabaseKnowsWindowsProgramsAndJavaArchives)
{
    char pattern[] = "/tmp/opener-types-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fs::path const dir = pattern;
    std::ofstream(dir / "setup.exe", std::ios::binary) << windows_program();
    std::ofstream(dir / "tool.jar", std::ios::binary) << java_archive();
    char const* const missing = "the shared MIME database (package shared-mime-info, /usr/share/mime) is "
                                "missing or too old: the opener cannot tell programs from documents";
    EXPECT_EQ(content_type_of(dir / "setup.exe"), "application/x-ms-dos-executable") << missing;
    EXPECT_EQ(content_type_of(dir / "tool.jar"), "application/x-java-archive") << missing;
    fs::remove_all(dir);
}

TEST(OpenerPathForm, RelativeAndMissingPathsAreRefused)
{
    EXPECT_FALSE(opener_check_path("report.txt")) << "relative";
    // mkdtemp fills in six characters, so it can never create this seven-letter ending.
    EXPECT_FALSE(opener_check_path("/tmp/opener-test-missing/none"));
}
