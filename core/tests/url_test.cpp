/*
 * Checks the URL parser, its serialiser, the port setter and the comparison of origins. Each parse
 * row either has to fail or has to give an exact href and origin, and the href is then parsed
 * again to show that writing and reading agree. The port rows change a parsed URL in place and
 * compare its new text, and the last test compares origins directly, because opaque ones cannot be
 * told apart by their text.
 */
#include "url/url.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

// Expected texts are what Node's URL (the WHATWG parser of a browser engine) gives for each input.
namespace {

using row_label::PrintTo;

struct UrlCase {
    char const* label;
    char const* input;
    // No value means that parsing must fail; the origin of such a row is not read.
    std::optional<std::string> href;
    // An opaque origin is written as the text "null", as for file and mailto URLs. That is a value
    // and not the same as nullopt.
    std::optional<std::string> origin;
};

class UrlParse : public testing::TestWithParam<UrlCase> { };

TEST_P(UrlParse, MatchesTheStandard)
{
    auto const& c = GetParam();
    auto const url = parse_url(c.input);
    // The assertion ends the case when only one side has a value, so the href is read below only
    // if the row has one.
    ASSERT_EQ(url.has_value(), c.href.has_value()) << (url ? serialize_url(*url) : "failure");
    if (!url)
        return;
    // The text is the normalised form. In /a/b/./c/../d/.. the single dot vanishes and each double
    // dot drops the segment before it, first c and then d, which leaves /a/b/. The escaped dots
    // %2e count as dots too. A single quote in a query becomes %27 for http but stays for the
    // scheme x, which is not one of the special schemes.
    EXPECT_EQ(serialize_url(*url), *c.href);
    EXPECT_EQ(serialize_origin(url_origin(*url)), *c.origin);
    // A serialised URL parses to itself.
    auto const again = parse_url(serialize_url(*url));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *url);
}

// Numeric hosts end up as four decimal parts. 3232235777 is 192 * 2^24 + 168 * 2^16 + 257, and 257
// fills the last two parts as 1.1; the short form 192.168.257 works the same way. A leading 0
// means octal, so 0300 is 192, while a.09 fails because its last label is numeric but 9 is no
// octal digit. In IPv6 the longest run of zeros is shortened: 1:0:0:2:0:0:0:3 keeps its first two
// zeros and becomes 1:0:0:2::3.
INSTANTIATE_TEST_SUITE_P(All, UrlParse,
    testing::Values(UrlCase { "plain", "http://example.com", "http://example.com/", "http://example.com" },
        UrlCase { "upper_scheme_host", "HTTP://EXAMPLE.COM/A", "http://example.com/A", "http://example.com" },
        UrlCase { "default_port", "http://a:80/", "http://a/", "http://a" },
        UrlCase { "https_default", "https://a:443/x", "https://a/x", "https://a" },
        UrlCase { "explicit_port", "http://a:8080", "http://a:8080/", "http://a:8080" },
        UrlCase { "leading_zero_port", "http://a:0080/", "http://a/", "http://a" },
        UrlCase { "port_too_big", "http://a:65536/", std::nullopt, {} },
        UrlCase { "port_letters", "http://a:8a/", std::nullopt, {} },
        UrlCase { "empty_port", "http://a:/", "http://a/", "http://a" },
        UrlCase { "userinfo", "http://us er:p@ss@h/", "http://us%20er:p%40ss@h/", "http://h" },
        UrlCase { "only_password", "http://:pw@h/", "http://:pw@h/", "http://h" },
        UrlCase { "dots", "http://a/b/./c/../d/..", "http://a/b/", "http://a" },
        UrlCase { "encoded_dots", "http://a/b/%2e/%2E%2e/c", "http://a/c", "http://a" },
        UrlCase { "backslash", "http:\\\\a\\b\\c", "http://a/b/c", "http://a" },
        UrlCase { "no_slashes", "http:a/b", "http://a/b", "http://a" },
        UrlCase { "many_slashes", "https:////a/b", "https://a/b", "https://a" },
        UrlCase { "spaces_trimmed", "  http://a/ b?c d#e f \n", "http://a/%20b?c%20d#e%20f", "http://a" },
        UrlCase { "tabs_removed", "ht\ttp://a\n/b", "http://a/b", "http://a" },
        UrlCase { "query_quote", "http://a/?x='y'", "http://a/?x=%27y%27", "http://a" },
        UrlCase { "nonspecial_quote", "x://a/?x='y'", "x://a/?x='y'", "null" },
        UrlCase { "fragment_chars", "http://a/#<`> \"x", "http://a/#%3C%60%3E%20%22x", "http://a" },
        UrlCase { "path_chars", "http://a/{}`|^\"", "http://a/%7B%7D%60|^%22", "http://a" },
        UrlCase { "ipv4_decimal", "http://3232235777/", "http://192.168.1.1/", "http://192.168.1.1" },
        UrlCase { "ipv4_hex", "http://0xC0.0xA8.0x1.0x1/", "http://192.168.1.1/", "http://192.168.1.1" },
        UrlCase { "ipv4_octal", "http://0300.0250.01.01/", "http://192.168.1.1/", "http://192.168.1.1" },
        UrlCase { "ipv4_short", "http://192.168.257/", "http://192.168.1.1/", "http://192.168.1.1" },
        UrlCase { "ipv4_trailing_dot", "http://1.2.3.4./", "http://1.2.3.4/", "http://1.2.3.4" },
        UrlCase { "ipv4_bad", "http://1.2.3.256/", std::nullopt, {} },
        UrlCase { "ipv4_too_many", "http://1.2.3.4.5/", std::nullopt, {} },
        UrlCase { "ipv4_last_hex_empty", "http://1.2.0x/", "http://1.2.0.0/", "http://1.2.0.0" },
        UrlCase { "not_ipv4", "http://1.2.3.a/", "http://1.2.3.a/", "http://1.2.3.a" },
        UrlCase { "ends_in_number_bad", "http://a.09/", std::nullopt, {} },
        UrlCase { "ipv6", "http://[2001:DB8:0:0:0:0:0:1]/", "http://[2001:db8::1]/", "http://[2001:db8::1]" },
        UrlCase { "ipv6_compress_first_run", "http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/",
            "http://[1:0:0:2::3]" },
        UrlCase {
            "ipv6_v4", "http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/", "http://[::ffff:c0a8:1]" },
        UrlCase { "ipv6_loopback", "http://[::1]:8080/", "http://[::1]:8080/", "http://[::1]:8080" },
        UrlCase { "ipv6_bad", "http://[1::2::3]/", std::nullopt, {} },
        UrlCase { "ipv6_unclosed", "http://[::1/", std::nullopt, {} },
        UrlCase { "idna_umlaut", "http://Bücher.example/", "http://xn--bcher-kva.example/",
            "http://xn--bcher-kva.example" },
        UrlCase { "idna_ace", "http://xn--bcher-kva.example/", "http://xn--bcher-kva.example/",
            "http://xn--bcher-kva.example" },
        UrlCase { "percent_host", "http://%41.com/", "http://a.com/", "http://a.com" },
        UrlCase { "forbidden_host", "http://a<b/", std::nullopt, {} },
        UrlCase { "percent_in_domain", "http://a%25b/", std::nullopt, {} },
        UrlCase { "empty_host", "http://", std::nullopt, {} },
        UrlCase { "credentials_no_host", "http://u@/", std::nullopt, {} },
        UrlCase { "file", "file:///etc/passwd", "file:///etc/passwd", "null" },
        UrlCase { "file_localhost", "file://localhost/x", "file:///x", "null" },
        UrlCase { "file_drive", "file:///C|/x", "file:///C:/x", "null" },
        UrlCase { "opaque", "mailto:Someone@Example.com", "mailto:Someone@Example.com", "null" },
        UrlCase { "opaque_spaces", "x:a b", "x:a b", "null" },
        UrlCase { "nonspecial_host", "ssh://User@Host.Example:22/p", "ssh://User@Host.Example:22/p", "null" },
        UrlCase { "nonspecial_empty_host", "a://", "a://", "null" },
        UrlCase { "nonspecial_path", "a:/b/../c", "a:/c", "null" },
        UrlCase { "nonspecial_slashdot", "web+x:/.//p", "web+x:/.//p", "null" },
        UrlCase { "about", "about:blank", "about:blank", "null" },
        UrlCase { "no_scheme", "example.com", std::nullopt, {} },
        UrlCase { "bad_scheme", "1http://a", std::nullopt, {} },
        UrlCase { "ws", "ws://a:80/", "ws://a/", "ws://a" },
        UrlCase { "nonspecial_ipv4_kept", "x://0x10/", "x://0x10/", "null" },
        UrlCase { "query_hash", "http://a/?#", "http://a/?#", "http://a" },
        UrlCase { "unicode_path", "http://a/ä?ä#ä", "http://a/%C3%A4?%C3%A4#%C3%A4", "http://a" },
        UrlCase { "nonspecial_opaque_host_percent", "x://a%20b/", "x://a%20b/", "null" },
        UrlCase { "bare_host_dot", "http://a./", "http://a./", "http://a." },
        UrlCase { "caret_host", "http://a^b/", std::nullopt, {} }),
    [](auto const& info) { return std::string(info.param.label); });

struct PortCase {
    char const* label;
    char const* input;
    std::uint16_t port;
    // The whole URL after the port was set, which equals the input where the setter has no effect.
    char const* href;
};

class UrlPort : public testing::TestWithParam<PortCase> { };

TEST_P(UrlPort, SetsAsThePortSetterDoes)
{
    auto url = parse_url(GetParam().input);
    // Every input must parse; a failure here would be a bad row and not a fault of the setter.
    ASSERT_TRUE(url);
    set_url_port(*url, GetParam().port);
    EXPECT_EQ(serialize_url(*url), GetParam().href);
}

// A scheme's default port is dropped, so 80 disappears from http but stays on https. A scheme
// without a default keeps what it is given, as x does with 22. File URLs, opaque paths and URLs
// with an empty host cannot carry a port and stay unchanged.
INSTANTIATE_TEST_SUITE_P(All, UrlPort,
    testing::Values(PortCase { "http_8080", "http://10.0.0.1/", 8080, "http://10.0.0.1:8080/" },
        PortCase { "http_default", "http://a:8080/", 80, "http://a/" },
        PortCase { "https_443", "https://a/", 443, "https://a/" },
        PortCase { "https_80", "https://a/", 80, "https://a:80/" },
        PortCase { "file", "file:///x", 21, "file:///x" }, PortCase { "opaque", "mailto:x", 25, "mailto:x" },
        PortCase { "nonspecial", "x://h/", 22, "x://h:22/" },
        PortCase { "nonspecial_empty_host", "x:///p", 22, "x:///p" }),
    [](auto const& info) { return std::string(info.param.label); });

TEST(UrlOrigins, CompareSchemeHostAndPort)
{
    // The parse result is used without a check, so each text below must be a valid URL.
    auto const origin = [](char const* text) { return url_origin(*parse_url(text)); };
    // Path, query and the case of the scheme play no part in an origin. The three comparisons
    // after this one each change a single part: port, scheme, host.
    EXPECT_EQ(origin("http://127.0.0.1:8080/a"), origin("HTTP://127.0.0.1:8080/b?c"));
    EXPECT_NE(origin("http://127.0.0.1:8080/"), origin("http://127.0.0.1:8081/"));
    EXPECT_NE(origin("http://127.0.0.1/"), origin("https://127.0.0.1/"));
    EXPECT_NE(origin("http://127.0.0.1/"), origin("http://127.0.0.2/"));
    // The default port is dropped, so giving it or leaving it out makes the same origin.
    EXPECT_EQ(origin("http://a:80/"), origin("http://a/"));
    // Opaque origins equal nothing, not even themselves.
    EXPECT_NE(origin("about:blank"), origin("about:blank"));
    // File URLs have opaque origins as well, so even the same path does not match.
    EXPECT_NE(origin("file:///x"), origin("file:///x"));
}

} // namespace
