#include "import/royal_import.h"

#include "fixtures/row_label.h"
#include "fixtures/royal_fixture.h"
#include "store_test_support.h"

#include <gtest/gtest.h>

namespace {

using row_label::PrintTo;

using namespace royal_fixture;

constexpr std::string_view not_a_document
    = "Die Datei ist kein lesbares Royal-TS-Dokument. Mit Kennwort verschlüsselte Dokumente bitte in "
      "Royal TS zuerst ohne Dokumentkennwort speichern.";

std::string load_text(std::vector<std::uint8_t> const& bytes)
{
    auto const text = load_royal_document(bytes);
    // Bytes already read into a string go the same way.
    EXPECT_EQ(load_royal_document(std::string(bytes.begin(), bytes.end())), text);
    return text ? "ok:" + *text : core_error_text(text.error());
}

TEST(RoyalLoad, PlainGzipAndZipGiveTheSameText)
{
    TempDir dir;
    auto const expected = "ok:" + std::string(document);
    EXPECT_EQ(load_text(bytes_of(document)), expected);
    EXPECT_EQ(load_text(gzip(document)), expected);
    EXPECT_EQ(load_text(zip_of(dir.path(), { { "Dokument.rtsx", std::string(document) } })), expected);
    EXPECT_EQ(
        load_text(zip_of(dir.path(), { { "a", std::string(document) }, { "b", "x" } }, false)), expected);

    // Every member of a multi-member stream counts.
    auto two = gzip("<R><F><Name>A");
    auto const second = gzip("</Name></F></R>");
    two.insert(two.end(), second.begin(), second.end());
    EXPECT_EQ(load_text(two), "ok:<R><F><Name>A</Name></F></R>");
}

struct LoadCase {
    char const* label;
    std::vector<std::uint8_t> bytes;
    std::string expected;
};

class RoyalLoadBytes : public testing::TestWithParam<LoadCase> { };

TEST_P(RoyalLoadBytes, GivesTheTextOrTheMessage)
{
    EXPECT_EQ(load_text(GetParam().bytes), GetParam().expected);
}

std::vector<std::uint8_t> truncated_gzip()
{
    auto bytes = gzip(document);
    bytes.resize(bytes.size() / 2);
    return bytes;
}

std::vector<std::uint8_t> corrupt_gzip()
{
    auto bytes = gzip(document);
    bytes[3] = 0xE0; // reserved flag bits
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(All, RoyalLoadBytes,
    testing::Values(LoadCase { "empty", {}, std::string(not_a_document) },
        LoadCase { "one_lt", bytes_of("<"), "ok:<" },
        LoadCase { "one_byte_P", bytes_of("P"), std::string(not_a_document) },
        LoadCase { "blank", bytes_of(" \n\t\u3000"), std::string(not_a_document) },
        LoadCase { "not_xml", bytes_of("Royal-Kennwort-geschützt"), std::string(not_a_document) },
        LoadCase { "marks_then_blank_lines", bytes_of("\uFEFF\uFEFF\n\n <R/>"), "ok:\n\n <R/>" },
        LoadCase { "invalid_utf8_replaced",
            { '<', 'R', '>', 0xC3, 0x28, 0xF0, 0x9F, 0x98, '<', '/', 'R', '>' }, "ok:<R>\uFFFD(\uFFFD</R>" },
        LoadCase { "utf16", utf16("<RoyalStore/>"), std::string(not_a_document) },
        LoadCase { "pk_not_an_archive", bytes_of("PK not a zip"), "ZIP: Not a zip archive" },
        LoadCase { "empty_zip", empty_zip(), "ZIP: specified file not found in archive" },
        LoadCase {
            "gzip_truncated", truncated_gzip(), "Ein-/Ausgabefehler: Der gzip-Datenstrom endet vorzeitig." },
        LoadCase { "gzip_corrupt", corrupt_gzip(), "Ein-/Ausgabefehler: unknown header flags set" },
        LoadCase {
            "gzip_magic_only", { 0x1F, 0x8B }, "Ein-/Ausgabefehler: Der gzip-Datenstrom endet vorzeitig." }),
    [](auto const& info) { return std::string(info.param.label); });

TEST(RoyalLoad, ZipTakesEntryZeroOnly)
{
    TempDir dir;
    auto const doc = std::string(document);
    // A folder or an empty file first hides the document behind it.
    EXPECT_EQ(
        load_text(zip_of(dir.path(), { { "Ordner/", "" }, { "Ordner/doc.rtsx", doc } })), not_a_document);
    EXPECT_EQ(load_text(zip_of(dir.path(), { { "leer", "" }, { "doc.rtsx", doc } })), not_a_document);
    EXPECT_EQ(
        load_text(zip_of(dir.path(), { { "liesmich.txt", "Hallo" }, { "doc.rtsx", doc } })), not_a_document);
    EXPECT_EQ(load_text(encrypted_zip(dir.path(), document)),
        "ZIP: unsupported Zip archive: Password required to decrypt file");

    // Damaged entry data is an input/output failure, named by the archive reader.
    auto damaged = zip_of(dir.path(), { { "doc.rtsx", doc } });
    auto const at
        = std::search(damaged.begin(), damaged.end(), std::begin("doc.rtsx"), std::end("doc.rtsx") - 1);
    ASSERT_NE(at, damaged.end());
    for (auto i = at + 12; i < at + 40; ++i)
        *i ^= 0x5A;
    auto const text = load_text(damaged);
    EXPECT_TRUE(text.starts_with("Ein-/Ausgabefehler: ")) << text;
}

// A small stream or archive that inflates beyond the cap is refused without inflating it all.
TEST(RoyalLoad, RefusesDocumentsAboveTheCap)
{
    TempDir dir;
    std::string const huge(royal_size_cap + 1, ' ');
    auto const packed = gzip(huge);
    EXPECT_LT(packed.size(), 1024u * 1024);
    EXPECT_EQ(load_text(packed), royal_too_large_text);
    auto const zipped = zip_of(dir.path(), { { "doc.rtsx", huge } });
    EXPECT_EQ(load_text(zipped), royal_too_large_text);

    // A stream that claims less than it holds is still stopped at the cap while it inflates.
    auto understated = packed;
    std::fill(understated.end() - 4, understated.end(), 0);
    EXPECT_EQ(load_text(understated), royal_too_large_text);
}

// The size a gzip stream declares at its end refuses it before anything is inflated: here the data
// before the claim is no deflate data at all, which inflating would report.
TEST(RoyalLoad, RefusesAGzipStreamThatDeclaresMoreThanTheCap)
{
    auto bytes = gzip(document);
    std::vector<std::uint8_t> second { 0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0, 0x00, 0x03 };
    second.resize(400 * 1024, 0xFF);
    std::uint32_t const claim = 300u << 20;
    for (int shift = 0; shift < 32; shift += 8)
        second.push_back(static_cast<std::uint8_t>(claim >> shift));
    bytes.insert(bytes.end(), second.begin(), second.end());
    EXPECT_EQ(load_text(bytes), royal_too_large_text);

    // A claim that the stream's few bytes could never hold is no claim (a stream cut short ends in
    // whatever bytes): inflating tells what is wrong.
    auto implausible = gzip(document);
    implausible.resize(implausible.size() - 4);
    for (int shift = 0; shift < 32; shift += 8)
        implausible.push_back(static_cast<std::uint8_t>(claim >> shift));
    EXPECT_EQ(load_text(implausible), "Ein-/Ausgabefehler: incorrect length check");
}

} // namespace
