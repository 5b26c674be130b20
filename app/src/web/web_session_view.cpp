#include "web/web_session_view.h"

#include "gobject/gobject_ptr.h"
#include "gobject/guard_callback.h"
#include "shell/window/overlay_children.h"
#include "state/app.h"
#include "web/web_address.h"
#include "web/web_error_page.h"
#include "web/web_profiles.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <set>

namespace {

// Autofill runs apart from the page's own scripts, which cannot patch what it uses.
constexpr char const* autofill_world = "vantorel-autofill";

// Labels of the open views; two sessions never share one.
std::set<std::string, std::less<>>& labels_in_use()
{
    static std::set<std::string, std::less<>> labels;
    return labels;
}

// The security origin of an authentication request; port 0 stands for the scheme's default.
UrlOrigin request_origin(WebKitAuthenticationRequest* request)
{
    WebKitSecurityOrigin* origin = webkit_authentication_request_get_security_origin(request);
    if (!origin)
        return {};
    char const* protocol = webkit_security_origin_get_protocol(origin);
    char const* host = webkit_security_origin_get_host(origin);
    guint16 const port = webkit_security_origin_get_port(origin);
    std::string text;
    if (protocol && host)
        text = port == 0 ? fmt::format("{}://{}/", protocol, host)
                         : fmt::format("{}://{}:{}/", protocol, host, port);
    webkit_security_origin_unref(origin);
    auto url = parse_url(text);
    return url ? url_origin(*url) : UrlOrigin {};
}

// A device page draws as the window's own page was set up to draw: on a software GL without WebKit's
// compositing, which there painted and composited every frame of a scrolled page through the
// rasteriser, at about three times the processor time of the same page drawn without it.
void draw_as_base_view(GtkOverlay* overlay, WebKitWebView* view)
{
    GtkWidget* base = gtk_bin_get_child(GTK_BIN(overlay));
    if (!base || !WEBKIT_IS_WEB_VIEW(base))
        return;
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
        webkit_settings_get_hardware_acceleration_policy(
            webkit_web_view_get_settings(WEBKIT_WEB_VIEW(base))));
}

} // namespace

std::string normalized_uri(char const* uri)
{
    if (!uri)
        return {};
    auto url = parse_url(uri);
    return url ? serialize_url(*url) : std::string(uri);
}

WebSessionView::WebSessionView(App& app, std::string label, WebViewSetup setup)
    : m_app(app)
    , m_label(std::move(label))
    , m_session_id(std::move(setup.session_id))
    , m_address_text(serialize_url(setup.address))
    , m_host(setup.address.host.value_or(""))
    , m_origin(url_origin(setup.address))
    , m_insecure(setup.insecure)
    , m_autofill_call(std::move(setup.autofill_call))
    , m_credentials(std::move(setup.credentials))
{
}

std::expected<std::shared_ptr<WebSessionView>, std::string> WebSessionView::create(
    App& app, GtkOverlay* overlay, Bounds const& bounds, WebViewSetup setup)
{
    std::string label = web_view_label(setup.session_id);
    if (labels_in_use().contains(label))
        return std::unexpected(fmt::format("a web view with the label `{}` already exists", label));
    auto const folder = app.state().data_dir() / (setup.insecure ? "web-insecure" : "web");
    WebKitWebContext* context = web_profile_context(folder);
    if (!context)
        return std::unexpected(fmt::format("the profile folder {} cannot be made", folder.string()));

    std::shared_ptr<WebSessionView> self(new WebSessionView(app, label, std::move(setup)));
    GtkWidget* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    self->m_view = WEBKIT_WEB_VIEW(widget);
    draw_as_base_view(overlay, self->m_view);
    gtk_widget_set_name(widget, label.c_str());
    labels_in_use().insert(label);

    auto* data = self.get();
    g_signal_connect(widget, "load-changed", G_CALLBACK(on_load_changed), data);
    g_signal_connect(widget, "decide-policy", G_CALLBACK(on_decide_policy), data);
    g_signal_connect(widget, "create", G_CALLBACK(on_create), data);
    g_signal_connect(widget, "load-failed-with-tls-errors", G_CALLBACK(on_tls_error), data);
    g_signal_connect(widget, "load-failed", G_CALLBACK(on_load_failed), data);
    g_signal_connect(widget, "notify::uri", G_CALLBACK(on_uri_changed), data);
    g_signal_connect(widget, "permission-request", G_CALLBACK(on_permission), data);
    // Closing the window destroys the view with it; the session then only forgets it.
    g_signal_connect(widget, "destroy", G_CALLBACK(on_destroyed), data);
    g_signal_connect(widget, "key-press-event", G_CALLBACK(on_key_press), data);
    // Connected before the first load, so that its very first request can be answered.
    if (self->m_credentials)
        g_signal_connect(widget, "authenticate", G_CALLBACK(on_authenticate), data);

    add_overlay_child(overlay, widget, bounds);
    gtk_widget_hide(widget);
    webkit_web_view_load_uri(self->m_view, self->m_address_text.c_str());
    return self;
}

WebSessionView::~WebSessionView()
{
    close();
}

void WebSessionView::close()
{
    wipe_secrets();
    if (!m_view)
        return;
    GtkWidget* widget = GTK_WIDGET(m_view);
    m_view = nullptr;
    labels_in_use().erase(m_label);
    g_signal_handlers_disconnect_by_data(widget, this);
    gtk_widget_destroy(widget);
}

void WebSessionView::on_destroyed(GtkWidget*, gpointer data)
{
    auto* self = static_cast<WebSessionView*>(data);
    self->m_view = nullptr;
    labels_in_use().erase(self->m_label);
    self->wipe_secrets();
}

// Ctrl+Tab and Ctrl+Shift+Tab switch the program's tabs: they go to the program's page, which takes the
// keyboard with them, and not to the device's page.
gboolean WebSessionView::on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer)
{
    bool const tab = event->keyval == GDK_KEY_Tab || event->keyval == GDK_KEY_ISO_Left_Tab
        || event->keyval == GDK_KEY_KP_Tab;
    if (!tab || !(event->state & GDK_CONTROL_MASK))
        return FALSE;
    return pass_key_to_base(widget, event);
}

void WebSessionView::wipe_secrets()
{
    if (m_autofill_call)
        m_autofill_call->clear();
    m_autofill_call.reset();
    m_credentials.reset();
}

void WebSessionView::set_bounds(Bounds const& bounds)
{
    if (m_view)
        set_overlay_child_bounds(GTK_WIDGET(m_view), bounds);
}

void WebSessionView::set_visible(bool visible)
{
    if (m_view)
        set_overlay_child_shown(GTK_WIDGET(m_view), visible);
}

void WebSessionView::focus()
{
    if (m_view && gtk_widget_get_visible(GTK_WIDGET(m_view)))
        gtk_widget_grab_focus(GTK_WIDGET(m_view));
}

void WebSessionView::navigate(Url const& url)
{
    if (m_view)
        webkit_web_view_load_uri(m_view, serialize_url(url).c_str());
}

void WebSessionView::run_script(std::string_view script)
{
    if (m_view)
        webkit_web_view_evaluate_javascript(m_view, script.data(), static_cast<gssize>(script.size()),
            nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WebSessionView::reload()
{
    if (m_view)
        webkit_web_view_reload(m_view);
}

void WebSessionView::emit_nav(std::string const& url, bool loading)
{
    nlohmann::ordered_json payload { { "sessionId", m_session_id }, { "url", url }, { "loading", loading } };
    m_app.host().broadcast(
        "web://nav", payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void WebSessionView::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED)
        return;
    auto* self = static_cast<WebSessionView*>(data);
    guard_callback([&] {
        std::string const uri = normalized_uri(webkit_web_view_get_uri(view));
        bool const finished = event == WEBKIT_LOAD_FINISHED;
        auto const url = parse_url(uri);
        if (finished && self->m_autofill_call && url && url_origin(*url) == self->m_origin) {
            auto const call = self->m_autofill_call->view();
            webkit_web_view_evaluate_javascript(view, call.data(), static_cast<gssize>(call.size()),
                autofill_world, nullptr, nullptr, nullptr, nullptr);
        }
        self->emit_nav(uri, !finished);
    });
}

gboolean WebSessionView::on_decide_policy(
    WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (webkit_response_policy_decision_is_main_frame_main_resource(response_decision)
            && !webkit_response_policy_decision_is_mime_type_supported(response_decision)) {
            webkit_policy_decision_download(decision);
            return TRUE;
        }
        return FALSE;
    }
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    char const* uri = webkit_uri_request_get_uri(request);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // A new window loads in this view instead.
        webkit_policy_decision_ignore(decision);
        if (uri)
            webkit_web_view_load_uri(view, uri);
        return TRUE;
    }
    // Frames of the page decide here too, and their addresses are not the page's: the address field
    // hears of the main frame's loads only (load-changed, notify::uri).
    webkit_policy_decision_use(decision);
    return TRUE;
}

void WebSessionView::on_uri_changed(GObject* object, GParamSpec*, gpointer data)
{
    auto* view = WEBKIT_WEB_VIEW(object);
    // A load reports itself when it starts and finishes; this is a move within the page (a fragment,
    // the history interface), which loads nothing.
    if (webkit_web_view_is_loading(view))
        return;
    auto* self = static_cast<WebSessionView*>(data);
    guard_callback([&] { self->emit_nav(normalized_uri(webkit_web_view_get_uri(view)), false); });
}

gboolean WebSessionView::on_load_failed(
    WebKitWebView* view, WebKitLoadEvent, char const* uri, GError* error, gpointer data)
{
    auto* self = static_cast<WebSessionView*>(data);
    auto refused = std::exchange(self->m_refused_certificate, std::nullopt);
    // A load replaced by another one, or turned into a download, is no failure to show.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)
        || g_error_matches(
            error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)
        || g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD))
        return FALSE;
    std::optional<GTlsCertificateFlags> certificate_errors;
    if (refused && uri && refused->first == uri)
        certificate_errors = refused->second;
    auto failure = classify_load_failure(uri, error, certificate_errors);
    failure.ignore_cert_errors = self->m_insecure ? IgnoreCertErrors::Yes : IgnoreCertErrors::No;
    auto const page = web_error_page(failure);
    webkit_web_view_load_alternate_html(view, page.c_str(), uri, nullptr);
    return TRUE;
}

GtkWidget* WebSessionView::on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer)
{
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    if (char const* uri = request ? webkit_uri_request_get_uri(request) : nullptr)
        webkit_web_view_load_uri(view, uri);
    return nullptr;
}

gboolean WebSessionView::on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data)
{
    auto* self = static_cast<WebSessionView*>(data);
    // Basic only, never for a proxy, and only for the session's own origin; everything else (NTLM,
    // Negotiate, certificates) gets WebKit's own dialog.
    if (!self->m_credentials
        || webkit_authentication_request_get_scheme(request) != WEBKIT_AUTHENTICATION_SCHEME_HTTP_BASIC
        || webkit_authentication_request_is_for_proxy(request))
        return FALSE;
    if (!(request_origin(request) == self->m_origin))
        return FALSE;
    if (!self->m_gate.admit(LoginRetryGate::Clock::now()))
        return FALSE;
    WebKitCredential* credential = webkit_credential_new(self->m_credentials->username.c_str(),
        self->m_credentials->password.c_str(), WEBKIT_CREDENTIAL_PERSISTENCE_NONE);
    webkit_authentication_request_authenticate(request, credential);
    webkit_credential_free(credential);
    return TRUE;
}

gboolean WebSessionView::on_tls_error(WebKitWebView* view, char const* uri, GTlsCertificate* certificate,
    GTlsCertificateFlags errors, gpointer data)
{
    auto* self = static_cast<WebSessionView*>(data);
    auto const refuse = [&] {
        self->m_refused_certificate.emplace(uri ? uri : "", errors);
        return FALSE;
    };
    // The exception holds for the connection's own host only, and is made once.
    if (!self->m_insecure || self->m_tls_exception_made || !uri)
        return refuse();
    auto const url = parse_url(uri);
    if (!url || url->scheme != "https" || url->host != self->m_host)
        return refuse();
    self->m_tls_exception_made = true;
    std::string host = self->m_host;
    if (host.size() > 2 && host.front() == '[')
        host = host.substr(1, host.size() - 2);
    webkit_web_context_allow_tls_certificate_for_host(
        webkit_web_view_get_context(view), certificate, host.c_str());
    webkit_web_view_load_uri(view, uri);
    return TRUE;
}

gboolean WebSessionView::on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer)
{
    webkit_permission_request_deny(request);
    return TRUE;
}
