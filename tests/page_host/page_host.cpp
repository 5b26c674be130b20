/*
 * Puts a web view with the real bridge into a window and lets a test drive it as if its calls were
 * synchronous. The constructor compresses the given pages and lists them in the context handed to
 * the bridge, which answers the view's "app" requests through on_scheme. Loading, titles and
 * script results arrive as main loop events, so wait_for_title and evaluate both rest on
 * run_until, which turns the default main context until a condition holds or time runs out.
 */
#include "page_host.h"

#include <brotli/encode.h>

namespace {

void on_scheme(WebKitURISchemeRequest* request, gpointer bridge)
{
    static_cast<Bridge*>(bridge)->serve(request);
}

// Removes its own source by returning G_SOURCE_REMOVE, which is why run_until removes the timer
// only when it has not fired.
gboolean on_limit(gpointer expired)
{
    *static_cast<bool*>(expired) = true;
    return G_SOURCE_REMOVE;
}

} // namespace

PageHost::PageHost(std::map<std::string, std::string> const& pages)
    : PageHost(pages, VANTOREL_WEB_EXTENSION_DIR)
{
}

PageHost::PageHost(std::map<std::string, std::string> const& pages, std::filesystem::path const& extensions)
{
    for (auto const& [path, content] : pages) {
        std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(content.size()));
        std::size_t size = out.size();
        BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
            reinterpret_cast<std::uint8_t const*>(content.data()), &size, out.data());
        out.resize(size);
        m_compressed.push_back(std::move(out));
        // The entry is only a view of the compressed bytes. m_compressed is a list, so adding
        // further pages does not move the ones already referred to.
        m_context.assets.entries.emplace(path, std::span<std::uint8_t const>(m_compressed.back()));
    }
    m_windows = std::make_unique<ShellWindows>([] {});
    m_bridge = std::make_unique<Bridge>("testkeytestkeytestke", m_context, *m_windows);
    m_web_context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(m_web_context, "app", on_scheme, m_bridge.get(), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
    // g_error ends the program: without the extension no channel test could mean anything.
    if (auto loaded = m_bridge->load_channel_extension(m_web_context, extensions); !loaded)
        g_error("%s", loaded.error().detail().c_str());
    m_content = webkit_user_content_manager_new();
    // Both properties can be set only at construction, hence g_object_new.
    m_view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", m_web_context, "user-content-manager", m_content, nullptr));
    m_bridge->attach_main_view(m_view, m_content);
    m_windows->create(main_window_spec, GTK_WIDGET(m_view));
    gtk_widget_show(GTK_WIDGET(m_windows->find(main_window_spec.label)));
}

PageHost::~PageHost()
{
    m_windows->close(main_window_spec.label);
    // A limit of zero still turns the main loop until the timer fires, which lets events pending
    // after the close be handled before the references are dropped.
    run_until([] { return false; }, std::chrono::seconds(0));
    g_object_unref(m_content);
    g_object_unref(m_web_context);
}

void PageHost::load(std::string const& uri)
{
    webkit_web_view_load_uri(m_view, uri.c_str());
}

bool PageHost::run_until(std::function<bool()> const& done, std::chrono::seconds limit)
{
    bool expired = false;
    // The timer holds the address of a local variable, so it must be gone before this function
    // returns. It also wakes the blocking iteration below when nothing else happens.
    guint timer = g_timeout_add_seconds(static_cast<guint>(limit.count()), on_limit, &expired);
    while (!done() && !expired)
        g_main_context_iteration(nullptr, TRUE);
    if (!expired)
        g_source_remove(timer);
    // Asked once more, so a condition that came true in the last iteration counts even if the time
    // ran out with it.
    return done();
}

std::string PageHost::wait_for_title(
    std::function<bool(std::string_view)> const& done, std::chrono::seconds limit)
{
    auto title = [this] {
        char const* text = webkit_web_view_get_title(m_view);
        return std::string(text ? text : "");
    };
    run_until([&] { return done(title()); }, limit);
    return title();
}

std::string PageHost::evaluate(std::string const& script)
{
    struct Wait {
        bool finished = false;
        std::string json;
    } wait;
    webkit_web_view_evaluate_javascript(
        m_view, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            auto& wait = *static_cast<Wait*>(data);
            // Set before the result is looked at, so a script that failed ends the wait too and
            // leaves the text empty.
            wait.finished = true;
            JSCValue* value
                = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
            if (!value)
                return;
            char* json = jsc_value_to_json(value, 0);
            wait.json = json ? json : "";
            g_free(json);
            g_object_unref(value);
        },
        &wait);
    run_until([&] { return wait.finished; });
    return wait.json;
}
