/*
 * Checks the German page shown when a site fails to load. An address, a GError and optional
 * certificate flags go through classify_load_failure, and web_error_page turns the result into
 * HTML that is searched for texts it must and must not hold. The error message and the address
 * carry markup characters on purpose, so the same searches show that both are escaped.
 */
#include "web/web_error_page.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using row_label::PrintTo;

struct FailureCase {
    char const* label;
    GQuark domain;
    int code;
    // nullopt means that the certificate was not the cause. A value without flags still counts as
    // a certificate failure, as the no_flags row shows.
    std::optional<GTlsCertificateFlags> certificate;
    // Texts the page must hold, and one it must not.
    std::vector<char const*> shown;
    char const* absent;
};

class LoadFailurePage : public testing::TestWithParam<FailureCase> { };

TEST_P(LoadFailurePage, SaysWhatFailedInGerman)
{
    auto const& c = GetParam();
    // The tags in the message let the last row tell escaped text from raw markup.
    GError* error = g_error_new_literal(c.domain, c.code, "Could not connect: <b>raw</b>");
    auto const page
        = web_error_page(classify_load_failure("https://127.0.0.1:8443/a?b=<x>&c", error, c.certificate));
    // The page is already built at this point, so nothing below needs the error.
    g_error_free(error);
    // EXPECT rather than ASSERT lets one run report several missing texts, along with the page.
    for (char const* text : c.shown)
        EXPECT_NE(page.find(text), std::string::npos) << text << "\n" << page;
    EXPECT_EQ(page.find(c.absent), std::string::npos) << c.absent;
    // The address is shown as text, never as markup of the page.
    EXPECT_NE(page.find("https://127.0.0.1:8443/a?b=&lt;x&gt;&amp;c"), std::string::npos);
    EXPECT_EQ(page.find("<x>"), std::string::npos);
}

constexpr char const* setting_hint = "„Zertifikatsfehler ignorieren“";

// The three certificate rows share the general code G_IO_ERROR_FAILED, so it is the flags that
// choose the page and its reasons; two flags give two reasons joined by a semicolon. The rows
// without a certificate require that the setting is not mentioned, except the last, which looks
// for the raw tag instead.
INSTANTIATE_TEST_SUITE_P(All, LoadFailurePage,
    testing::Values(
        FailureCase { "self_signed", G_IO_ERROR, G_IO_ERROR_FAILED, G_TLS_CERTIFICATE_UNKNOWN_CA,
            { "Zertifikat nicht vertrauenswürdig", "selbst signiert", setting_hint }, "Could not connect" },
        FailureCase { "wrong_name_expired", G_IO_ERROR, G_IO_ERROR_FAILED,
            GTlsCertificateFlags(G_TLS_CERTIFICATE_BAD_IDENTITY | G_TLS_CERTIFICATE_EXPIRED),
            { "es gilt nicht für diese Adresse; es ist abgelaufen", setting_hint }, "selbst signiert" },
        FailureCase { "no_flags", G_IO_ERROR, G_IO_ERROR_FAILED, GTlsCertificateFlags {},
            { "es ist ungültig", setting_hint }, "Could not connect" },
        FailureCase { "refused", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, std::nullopt,
            { "Seite nicht erreichbar", "Der Server hat die Verbindung abgelehnt." }, setting_hint },
        FailureCase { "timed_out", G_IO_ERROR, G_IO_ERROR_TIMED_OUT, std::nullopt,
            { "nicht rechtzeitig geantwortet" }, setting_hint },
        FailureCase { "name_unknown", G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, std::nullopt,
            { "Der Name des Servers wurde nicht gefunden." }, setting_hint },
        FailureCase { "unreachable", G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, std::nullopt,
            { "über das Netz nicht erreichbar" }, setting_hint },
        // Anything else keeps WebKit's message, escaped.
        FailureCase { "other", G_IO_ERROR, G_IO_ERROR_BROKEN_PIPE, std::nullopt,
            { "Beim Laden ist ein Fehler aufgetreten: Could not connect: &lt;b&gt;raw&lt;/b&gt;" },
            "<b>raw" }),
    [](auto const& info) { return std::string(info.param.label); });

// With the setting already on, a refused certificate (another host's, or a second one) is not
// answered with the advice to switch it on.
TEST(LoadFailurePageWithSettingOn, DoesNotAskForTheSettingAgain)
{
    // Certificate flags are enough to classify the failure; there is no GError here.
    auto failure = classify_load_failure("https://andere.example/", nullptr, G_TLS_CERTIFICATE_UNKNOWN_CA);
    auto const advice = "diese Seite zu.";
    // Shows first that the advice is there by default. Without this, a reworded page would let the
    // later check for its absence pass unnoticed.
    ASSERT_NE(web_error_page(failure).find(advice), std::string::npos);
    // Only this field changes between the two pages, so the difference in text comes from the
    // setting alone.
    failure.ignore_cert_errors = IgnoreCertErrors::Yes;
    auto const page = web_error_page(failure);
    EXPECT_EQ(page.find(advice), std::string::npos) << page;
    EXPECT_NE(page.find("„Zertifikatsfehler ignorieren“ ist eingeschaltet"), std::string::npos) << page;
    EXPECT_NE(page.find("Zertifikat nicht vertrauenswürdig"), std::string::npos);
}

} // namespace
