/*
 * Pins down how a device's host text and optional port become a page address, how a session id
 * becomes a view label, and when the gate for stored logins admits a request. The address and
 * label tests are tables of plain inputs and outputs. The gate tests pass in their own clock
 * readings, so they need no waiting, and the order of the calls matters because an answer depends
 * on the one before.
 */
#include "url/url.h"
#include "web/login_retry_gate.h"
#include "web/web_address.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

namespace {

using row_label::PrintTo;

// The error's value is a variant; only its string alternative has a text to compare, so another
// alternative yields a marker that matches no row.
std::string failure_text(CommandError const& error)
{
    auto const* text = std::get_if<std::string>(&error.value());
    return text ? *text : "(core error)";
}

struct AddressCase {
    char const* label;
    char const* host;
    // The port given beside the host; nullopt leaves whatever port the host text itself holds.
    std::optional<std::uint16_t> port;
    // The page address, or the failure text.
    char const* expected;
    bool ok;
};

class WebPageAddress : public testing::TestWithParam<AddressCase> { };

TEST_P(WebPageAddress, NormalisesHostAndPort)
{
    auto const& c = GetParam();
    auto const url = web_page_address(c.host, c.port);
    // Stops here on a mismatch, so that an address is not compared with an expected failure text
    // or the other way round.
    ASSERT_EQ(url.has_value(), c.ok);
    EXPECT_EQ(url ? serialize_url(*url) : failure_text(url.error()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(All, WebPageAddress,
    testing::Values(AddressCase { "bare_ipv4_8080", "192.168.1.10", 8080, "http://192.168.1.10:8080/", true },
        AddressCase { "https_443_dropped", "https://router.local", 443, "https://router.local/", true },
        AddressCase { "http_80_dropped", "http://10.0.0.1:8080/x", 80, "http://10.0.0.1/x", true },
        AddressCase { "own_port_wins", "http://10.0.0.1:8080/", 9000, "http://10.0.0.1:9000/", true },
        AddressCase { "blanks_trimmed", " \t10.0.0.1\u00a0 ", std::nullopt, "http://10.0.0.1/", true },
        AddressCase { "scheme_kept", "https://Switch.Example/admin", std::nullopt,
            "https://switch.example/admin", true },
        AddressCase { "empty_host_keeps_no_port", "file:///etc", 8080, "file:///etc", true },
        AddressCase { "empty", "", std::nullopt, "Ungültige Adresse: ", false },
        AddressCase { "blank", "   ", 80, "Ungültige Adresse: ", false },
        AddressCase { "unparsable_trimmed_in_text", " http://[::1 ", std::nullopt,
            "Ungültige Adresse: http://[::1", false },
        AddressCase { "bad_host_without_prefix", "a b", std::nullopt, "Ungültige Adresse: a b", false }),
    [](auto const& info) { return std::string(info.param.label); });

// The word is taken as a host name: it gets the http scheme and is lower-cased.
TEST(WebNavigateTarget, CapitalisedBackIsAnAddress)
{
    auto const url = normalize_web_url("Back");
    ASSERT_TRUE(url);
    EXPECT_EQ(serialize_url(*url), "http://back/");
}

struct LabelCase {
    char const* label;
    char const* session_id;
    char const* view_label;
};

class WebViewLabel : public testing::TestWithParam<LabelCase> { };

TEST_P(WebViewLabel, KeepsAsciiLettersAndDigits)
{
    EXPECT_EQ(web_view_label(GetParam().session_id), GetParam().view_label);
}

INSTANTIATE_TEST_SUITE_P(All, WebViewLabel,
    testing::Values(LabelCase { "uuid_and_suffix", "3f2a-9c:1b2c3d4e", "web-3f2a9c1b2c3d4e" },
        LabelCase { "empty", "", "web-" }, LabelCase { "non_ascii_dropped", "aä-ß_Z9", "web-aZ9" }),
    [](auto const& info) { return std::string(info.param.label); });

// Both ids shrink to web-abc, so a label alone does not identify a session.
TEST(WebViewLabel, IdsDifferingOnlyInOtherCharactersShareALabel)
{
    EXPECT_EQ(web_view_label("a-b:c"), web_view_label("a_b.c"));
}

TEST(LoginRetryGateTest, AnswersThenLetsTheDialogThroughThenAnswersAgain)
{
    using namespace std::chrono_literals;
    LoginRetryGate gate;
    // Starting well after the clock's zero keeps readings before start, as the next test uses,
    // positive.
    auto const start = LoginRetryGate::Clock::time_point {} + 1000s;
    EXPECT_TRUE(gate.admit(start));
    // Within 10 seconds: the stored login was most likely refused; the dialog asks.
    EXPECT_FALSE(gate.admit(start + 3s));
    // The gate emptied itself: the next request is answered at once.
    EXPECT_TRUE(gate.admit(start + 12s));
    // One millisecond short of ten seconds after the admission at 12 s, so still refused; the
    // refusal empties the gate again.
    EXPECT_FALSE(gate.admit(start + 12s + 9999ms));
    EXPECT_TRUE(gate.admit(start + 22s));
    // Exactly ten seconds after the admission at 22 s: the limit itself is no longer too soon.
    EXPECT_TRUE(gate.admit(start + 32s));
}

TEST(LoginRetryGateTest, AClockReadingEarlierCountsAsTooSoon)
{
    using namespace std::chrono_literals;
    LoginRetryGate gate;
    auto const start = LoginRetryGate::Clock::time_point {} + 1000s;
    EXPECT_TRUE(gate.admit(start));
    // The difference is -60 s, which is below the limit and so refused. That refusal clears the
    // gate, and the same reading passes next.
    EXPECT_FALSE(gate.admit(start - 60s));
    EXPECT_TRUE(gate.admit(start - 60s));
}

} // namespace
