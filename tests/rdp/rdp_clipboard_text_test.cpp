/*
 * Checks the two conversions of clipboard text between local UTF-8 with LF lines and the bytes of
 * the remote side. Each test walks a table of cases and compares whole results, so line ends, the
 * closing NUL and refused input are covered together.
 */
#include "rdp/freerdp_clipboard.h"

#include <gtest/gtest.h>

#include <winpr/user.h>

namespace {

// Writes each unit low byte first: the euro sign, U+20AC, becomes AC 20.
std::vector<std::uint8_t> utf16(std::u16string_view text)
{
    std::vector<std::uint8_t> out;
    for (char16_t unit : text) {
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return out;
}

struct ToRemote {
    std::string local;
    std::u16string remote; // without the closing NUL
};

TEST(RdpClipboardText, GoesToTheRemoteSideAsUtf16WithCrLfAndANul)
{
    for (auto const& [local, remote] : std::vector<ToRemote> {
             { "", u"" }, { "abc", u"abc" }, { "a\nb\n", u"a\r\nb\r\n" },
             { "a\r\nb", u"a\r\nb" }, // already CR LF: not doubled
             { "\n", u"\r\n" }, { "Grüße €", u"Grüße €" },
             { "\xF0\x9F\x98\x80", u"\U0001F600" }, // a surrogate pair
         }) {
        // The table leaves out the closing NUL, added here as two zero bytes. "a\nb\n" thus
        // becomes six units and the NUL, 14 bytes, and empty text becomes two.
        auto expected = utf16(remote);
        expected.push_back(0);
        expected.push_back(0);
        EXPECT_EQ(clipboard_text_to_remote(local), expected) << local;
    }
}

struct FromRemote {
    std::vector<std::uint8_t> data;
    std::uint32_t format;
    // No value means the data is refused, which differs from empty text.
    std::optional<std::string> local;
};

TEST(RdpClipboardText, ComesFromTheRemoteSideUpToItsNulWithLfLines)
{
    auto with_nul = [](std::vector<std::uint8_t> data) {
        // The 'x' behind the NUL must not turn up in the result.
        data.insert(data.end(), { 0, 0, 'x', 0 });
        return data;
    };
    auto odd = utf16(u"ab");
    odd.push_back('c'); // a stray last byte is no unit
    for (auto const& [data, format, local] : std::vector<FromRemote> {
             { with_nul(utf16(u"a\r\nb")), CF_UNICODETEXT, "a\nb" },
             { utf16(u"no nul"), CF_UNICODETEXT, "no nul" },
             { odd, CF_UNICODETEXT, "ab" },
             { utf16(u"lone \r stays"), CF_UNICODETEXT, "lone \r stays" },
             { utf16(u"Grüße \U0001F600"), CF_UNICODETEXT, "Grüße \xF0\x9F\x98\x80" },
             { utf16(u"\xD800 broken"), CF_UNICODETEXT, std::nullopt }, // a lone surrogate
             { { 'G', 'r', 0xFC, 0x80, '\r', '\n', 0, 'x' }, CF_TEXT, "Grü€\n" }, // Windows-1252
             { utf16(u"abc"), CF_DIB, std::nullopt },
             { {}, CF_UNICODETEXT, "" },
         }) {
        EXPECT_EQ(clipboard_text_from_remote(data, format), local) << format << " " << data.size();
    }
}

} // namespace
