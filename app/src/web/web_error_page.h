#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>

// Why a device page could not be loaded, as far as the user can act on it.
enum class WebLoadProblem { Certificate, Refused, TimedOut, HostNotFound, Unreachable, Other };

// Whether the connection's "ignore certificate errors" setting is on for the view.
enum class IgnoreCertErrors { No, Yes };

struct WebLoadFailure {
    std::string uri;
    WebLoadProblem problem = WebLoadProblem::Other;
    // What was wrong with the certificate; only with Certificate.
    GTlsCertificateFlags certificate_errors = GTlsCertificateFlags {};
    // With the setting on, a certificate is still refused for another host or a second certificate.
    IgnoreCertErrors ignore_cert_errors = IgnoreCertErrors::No;
    // WebKit's own message, shown with Other.
    std::string detail;
};

// The failure of a main-frame load from WebKit's error and the certificate errors seen for the same
// address just before, if any.
WebLoadFailure classify_load_failure(
    char const* uri, GError const* error, std::optional<GTlsCertificateFlags> certificate_errors);

// The German page shown in the view instead of WebKit's own: what failed, and for a refused
// certificate the setting that allows the page.
std::string web_error_page(WebLoadFailure const& failure);
