#pragma once

#include "commands/shared_args.h"
#include "error/result.h"
#include "secure/secret_string.h"
#include "url/url.h"
#include "web/login_retry_gate.h"
#include "web/web_settings.h"

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <webkit2/webkit2.h>

class App;

// What a session's child web view is made from.
struct WebViewSetup {
    std::string session_id;
    Url address;
    // Its own profile, where certificate exceptions for the connection's host are allowed.
    bool insecure = false;
    std::optional<SecretString> autofill_call;
    std::optional<BasicAuthCredentials> credentials;
};

// The child web view of one web session, laid over the main view. UI thread only: made there, every
// call and every WebKit callback runs there.
class WebSessionView {
public:
    // Adds the view to the overlay at bounds, hidden, and starts loading the address. The failure is the
    // reason as text (a label already in use, a profile folder that cannot be made).
    static std::expected<std::shared_ptr<WebSessionView>, std::string> create(
        App& app, GtkOverlay* overlay, Bounds const& bounds, WebViewSetup setup);

    WebSessionView(WebSessionView const&) = delete;
    WebSessionView& operator=(WebSessionView const&) = delete;
    ~WebSessionView();

    void set_bounds(Bounds const& bounds);
    void set_visible(bool visible);
    // Gives the page the keyboard while it is shown.
    void focus();
    void navigate(Url const& url);
    void run_script(std::string_view script);
    void reload();
    // Removes the view from the window; its handlers and secrets go with it. Idempotent.
    void close();

private:
    WebSessionView(App& app, std::string label, WebViewSetup setup);

    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static gboolean on_decide_policy(
        WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self);
    static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
    static gboolean on_authenticate(WebKitWebView* view, WebKitAuthenticationRequest* request, gpointer self);
    static gboolean on_tls_error(WebKitWebView* view, char const* uri, GTlsCertificate* certificate,
        GTlsCertificateFlags errors, gpointer self);
    static gboolean on_load_failed(
        WebKitWebView* view, WebKitLoadEvent event, char const* uri, GError* error, gpointer self);
    static void on_uri_changed(GObject* view, GParamSpec* property, gpointer self);
    static gboolean on_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self);
    static void on_destroyed(GtkWidget* widget, gpointer self);
    static gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer self);

    void emit_nav(std::string const& url, bool loading);
    void wipe_secrets();

    App& m_app;
    std::string m_label;
    std::string m_session_id;
    std::string m_address_text;
    std::string m_host;
    UrlOrigin m_origin;
    bool m_insecure;
    bool m_tls_exception_made = false;
    // The address whose certificate was just refused, and why; the load fails for it next.
    std::optional<std::pair<std::string, GTlsCertificateFlags>> m_refused_certificate;
    std::optional<SecretString> m_autofill_call;
    std::optional<BasicAuthCredentials> m_credentials;
    LoginRetryGate m_gate;
    WebKitWebView* m_view = nullptr;
};

// The URI as our parser serialises it, so that it compares with the session's address; the URI itself
// when it does not parse.
std::string normalized_uri(char const* uri);
