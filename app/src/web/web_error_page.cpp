/*
 * Sorts a failed page load into a kind the user can act on and builds a self-contained German HTML
 * page about it. classify_load_failure turns WebKit's error and any certificate errors into a
 * WebLoadFailure, the caller adds whether certificate errors are ignored, and web_error_page
 * renders the result. The texts stay plain until that last step, which escapes them as they enter
 * the HTML.
 */
#include "web/web_error_page.h"

#include "gobject/gobject_ptr.h"

#include <array>
#include <fmt/format.h>
#include <utility>

namespace {

std::string escaped(std::string_view text)
{
    // The length is passed because a string_view need not end in a null byte.
    GChars escaped_text(g_markup_escape_text(text.data(), static_cast<gssize>(text.size())));
    return escaped_text.get();
}

// Joins the reason of each set bit in table order: unknown CA plus expired gives the self-signed
// text, then "; es ist abgelaufen". It ends without a full stop, since page_text adds one.
std::string certificate_reasons(GTlsCertificateFlags errors)
{
    static constexpr std::array<std::pair<GTlsCertificateFlags, char const*>, 6> reasons { {
        { G_TLS_CERTIFICATE_UNKNOWN_CA,
            "es ist von keiner bekannten Stelle ausgestellt (etwa selbst signiert)" },
        { G_TLS_CERTIFICATE_BAD_IDENTITY, "es gilt nicht für diese Adresse" },
        { G_TLS_CERTIFICATE_NOT_ACTIVATED, "es ist noch nicht gültig" },
        { G_TLS_CERTIFICATE_EXPIRED, "es ist abgelaufen" },
        { G_TLS_CERTIFICATE_REVOKED, "es wurde widerrufen" },
        { G_TLS_CERTIFICATE_INSECURE, "es beruht auf einem unsicheren Verfahren" },
    } };
    std::string text;
    for (auto const& [flag, reason] : reasons) {
        if (!(errors & flag))
            continue;
        if (!text.empty())
            text += "; ";
        text += reason;
    }
    // The text is empty when no bit is set or only one the table lacks, such as
    // G_TLS_CERTIFICATE_GENERIC_ERROR.
    return text.empty() ? std::string("es ist ungültig") : text;
}

struct PageText {
    char const* heading;
    std::string reason;
    // Empty when there is no advice; web_error_page then leaves the paragraph out.
    std::string hint;
};

PageText page_text(WebLoadFailure const& failure)
{
    switch (failure.problem) {
    case WebLoadProblem::Certificate:
        return { "Zertifikat nicht vertrauenswürdig",
            fmt::format("Das Zertifikat des Servers wurde abgelehnt: {}.",
                certificate_reasons(failure.certificate_errors)),
            failure.ignore_cert_errors == IgnoreCertErrors::Yes
                ? "Die Verbindungseinstellung „Zertifikatsfehler ignorieren“ ist eingeschaltet, gilt aber "
                  "nur "
                  "für das erste Zertifikat des Hosts der Verbindung, nicht für diese Seite."
                : "Wenn Sie dem Gerät vertrauen, lässt die Verbindungseinstellung „Zertifikatsfehler "
                  "ignorieren“ diese Seite zu." };
    case WebLoadProblem::Refused:
        return { "Seite nicht erreichbar", "Der Server hat die Verbindung abgelehnt.",
            "Prüfen Sie Adresse und Port der Verbindung und ob die Weboberfläche des Geräts läuft." };
    case WebLoadProblem::TimedOut:
        return { "Seite nicht erreichbar", "Der Server hat nicht rechtzeitig geantwortet.",
            "Prüfen Sie, ob das Gerät eingeschaltet und im Netz erreichbar ist." };
    case WebLoadProblem::HostNotFound:
        return { "Seite nicht erreichbar", "Der Name des Servers wurde nicht gefunden.",
            "Prüfen Sie die Adresse der Verbindung." };
    case WebLoadProblem::Unreachable:
        return { "Seite nicht erreichbar", "Der Server ist über das Netz nicht erreichbar.",
            "Prüfen Sie die Netzwerkverbindung zum Gerät." };
    // Leaves the switch for the general text below, the only one that shows failure.detail.
    case WebLoadProblem::Other:
        break;
    }
    return { "Seite konnte nicht geladen werden",
        failure.detail.empty() ? std::string("Beim Laden ist ein Fehler aufgetreten.")
                               : fmt::format("Beim Laden ist ein Fehler aufgetreten: {}", failure.detail),
        "" };
}

} // namespace

// A null uri, error or message becomes empty text. ignore_cert_errors stays at No here, so the
// caller must set it before rendering.
WebLoadFailure classify_load_failure(
    char const* uri, GError const* error, std::optional<GTlsCertificateFlags> certificate_errors)
{
    WebLoadFailure failure { .uri = uri ? uri : "", .detail = error && error->message ? error->message : "" };
    // Certificate errors win over whatever the GError says, even when no flag in them is set.
    if (certificate_errors) {
        failure.problem = WebLoadProblem::Certificate;
        failure.certificate_errors = *certificate_errors;
        return failure;
    }
    if (!error)
        return failure;
    // These codes count only within the G_IO_ERROR domain. For the resolver the domain alone
    // decides, so a temporary lookup failure also becomes HostNotFound. Anything unmatched stays
    // Other.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED))
        failure.problem = WebLoadProblem::Refused;
    else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
        failure.problem = WebLoadProblem::TimedOut;
    else if (error->domain == G_RESOLVER_ERROR)
        failure.problem = WebLoadProblem::HostNotFound;
    else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE)
        || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE))
        failure.problem = WebLoadProblem::Unreachable;
    return failure;
}

// The placeholders are numbered because the heading serves as both title and headline. Doubled
// braces in the CSS come out of fmt as single ones.
std::string web_error_page(WebLoadFailure const& failure)
{
    auto const text = page_text(failure);
    // Escaped here because the finished paragraph goes into the page as markup and must not be
    // escaped again.
    std::string const hint = text.hint.empty() ? "" : fmt::format("<p>{}</p>", escaped(text.hint));
    // The program's dark look, so that a failed page does not flash white in the session area.
    return fmt::format(R"(<!doctype html><html lang="de"><head><meta charset="utf-8"><title>{0}</title>
<style>
html {{ background: #0c0e12; color: #e6e9ef; font: 14px/1.5 "Inter Variable", "Inter", sans-serif; }}
body {{ max-width: 560px; margin: 12vh auto; padding: 0 24px; }}
h1 {{ font-size: 18px; font-weight: 600; margin: 0 0 12px; }}
p {{ margin: 0 0 10px; color: #b4bccb; }}
code {{ display: block; margin-top: 18px; color: #8d97aa; font: 12px/1.4 monospace; word-break: break-all; }}
</style></head><body>
<h1>{0}</h1>
<p>{1}</p>
{2}<code>{3}</code>
</body></html>)",
        escaped(text.heading), escaped(text.reason), hint, escaped(failure.uri));
}
