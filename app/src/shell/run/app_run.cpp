#include "shell/run/app_run.h"

#include "commands/catalogue.h"
#include "gobject/gobject_ptr.h"
#include "gobject/guard_callback.h"
#include "own_environment/own_environment.h"
#include "protector/secret_service_protector.h"
#include "secure/secret_string.h"
#include "shell/bridge/bridge.h"
#include "shell/bridge/invoke_key.h"
#include "shell/config/app_config.h"
#include "shell/splash/splash_handover.h"
#include "shell/tray/tray.h"
#include "shell/window/gl_acceleration.h"
#include "shell/window/native_rdp.h"
#include "shell/window/shell_windows.h"
#include "state/app.h"
#include "state/data_folder.h"
#include "web_extension/extension_protocol.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <pthread.h>
#include <string_view>
#include <webkit2/webkit2.h>

namespace {

constexpr std::size_t context_stack_bytes = 8 * 1024 * 1024;

struct ContextJob {
    AssetTable assets;
    std::optional<AppContext> context;
    std::string failure;
};

void* build_context_thread(void* data)
{
    auto& job = *static_cast<ContextJob*>(data);
    pthread_setname_np(pthread_self(), "app-context");
    try {
        job.context = build_app_context(std::move(job.assets));
    } catch (std::exception const& error) {
        job.failure = error.what();
    }
    return nullptr;
}

// The context is built on a thread of its own with a large stack, as the configuration may nest deeply.
std::expected<AppContext, int> build_context(AssetTable assets)
{
    ContextJob job { std::move(assets), std::nullopt, {} };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, context_stack_bytes);
    pthread_t thread;
    int error = pthread_create(&thread, &attributes, build_context_thread, &job);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(error));
        return std::unexpected(1);
    }
    pthread_join(thread, nullptr);
    if (!job.context) {
        std::fprintf(
            stderr, "the generated application context failed during creation: %s\n", job.failure.c_str());
        return std::unexpected(101);
    }
    return std::move(*job.context);
}

void on_app_scheme(WebKitURISchemeRequest* request, gpointer bridge)
{
    static_cast<Bridge*>(bridge)->serve(request);
}

// No srcdoc frames: the page's frame-src policy does not cover them, and even a sandboxed one would see
// the view's message handler.
bool is_app_uri(std::string_view uri)
{
    return uri.starts_with(std::string(app_origin) + "/") || uri == "about:blank";
}

enum class Policy { WebKitDecides, Refuse };

// The main view stays on the app origin: navigations elsewhere and new windows are refused (links that
// ask for a new window reach the desktop's handler through the page script's link rule).
Policy navigation_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return Policy::Refuse;
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return Policy::WebKitDecides;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    char const* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    return uri && is_app_uri(uri) ? Policy::WebKitDecides : Policy::Refuse;
}

gboolean on_decide_policy(
    WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    // A navigation that cannot be judged is refused.
    if (guard_callback([&] { return navigation_policy(decision, type); }, Policy::Refuse)
        == Policy::WebKitDecides)
        return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer view)
{
    return WEBKIT_WEB_VIEW(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view)
{
    std::unique_ptr<WebKitApplicationInfo, Freer<webkit_application_info_unref>> info(
        webkit_application_info_new());
    webkit_application_info_set_name(info.get(), "vantorel");
    webkit_application_info_set_version(info.get(), 1, 1, 6);
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), view);
}

void register_app_scheme(WebKitWebContext* context, Bridge& bridge)
{
    webkit_web_context_register_uri_scheme(context, "app", on_app_scheme, &bridge, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
}

GObjectPtr<WebKitWebContext> make_web_context(
    Bridge& bridge, std::filesystem::path const& data_dir, bool automation)
{
    // Local storage (the front end's preferences) lives with the rest of the data.
    std::string web_data = web_data_folder(data_dir).string();
    GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
        "base-data-directory", web_data.c_str(), "base-cache-directory", web_data.c_str(), nullptr));
    GObjectPtr<WebKitWebContext> context(webkit_web_context_new_with_website_data_manager(data.get()));
    register_app_scheme(context.get(), bridge);
    webkit_web_context_set_automation_allowed(context.get(), automation);
    return context;
}

// The splash view has a context of its own, so that the main view's extension never loads into it.
GObjectPtr<WebKitWebContext> make_splash_context(Bridge& bridge)
{
    GObjectPtr<WebKitWebContext> context(webkit_web_context_new_ephemeral());
    register_app_scheme(context.get(), bridge);
    return context;
}

// The channel extension sits in a folder beside the executable in the build tree, and where the
// install rules put it relative to the installed executable, wherever that was installed. The folder
// that is there is the one a missing module is reported in.
std::filesystem::path web_extension_directory()
{
    std::error_code error;
    auto const executable_dir = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    auto const beside = executable_dir / web_extension_folder;
    if (std::filesystem::is_regular_file(beside / web_extension_module, error))
        return beside;
    auto const installed = (executable_dir / VANTOREL_INSTALLED_WEB_EXTENSION_DIR).lexically_normal();
    if (std::filesystem::is_directory(installed, error))
        return installed;
    return beside;
}

WebKitWebView* make_view(WebKitWebContext* context, WebKitUserContentManager* manager, bool automation)
{
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
        "user-content-manager", manager, "is-controlled-by-automation", automation, nullptr));
    // Wherever the page has not painted, the window's own background shows.
    GdkRGBA transparent { 0, 0, 0, 0 };
    webkit_web_view_set_background_color(view, &transparent);
    // The VNC view hands the local clipboard to the server, and the server's to the desktop, without a
    // click in the page; only the app's own pages load in these views.
    webkit_settings_set_javascript_can_access_clipboard(webkit_web_view_get_settings(view), TRUE);
    return view;
}

int setup_failed(CoreError const& error)
{
    std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n",
        core_error_text(error).c_str());
    return 1;
}

std::string page_uri(WindowSpec const& spec)
{
    return std::string(app_origin) + "/" + std::string(spec.url);
}

// JavaScriptCore lets a page's heap grow to twice its size at its last full collection before it
// collects: a terminal streaming output left the main page's web process up to 120 MiB above its size
// between collections. Each web process collects after every 16 MiB allocated instead (WebKit's
// processes inherit the variable; programs the opener starts do not). A value already in the
// environment is kept.
void limit_web_heap_growth()
{
    set_own_environment("JSC_gcMaxHeapSize", "16777216");
}

} // namespace

int app_run(int argc, char** argv, AssetTable assets)
{
    // Before GTK starts threads that may read the environment.
    limit_web_heap_growth();
    bool automation = false;
    for (int i = 1; i < argc; ++i)
        automation = automation || std::string_view(argv[i]) == "--automation";

    // Wayland's app_id and X11's window class name the desktop entry, so that docks and window lists
    // match the windows to its name and icon.
    std::string const id(application_id);
    g_set_prgname(id.c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "the application could not be built: no display\n");
        return 1;
    }
    // Set once GTK is up: its start gives the class the name with a capital first letter.
    gdk_set_program_class(id.c_str());
    // The program's own GTK dialogs (certificate question, save dialog) follow its dark look.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    auto autostart = Autostart::for_running_executable(product_name);
    if (!autostart) {
        std::fprintf(
            stderr, "the application could not be built: %s\n", core_error_text(autostart.error()).c_str());
        return 1;
    }
    auto context = build_context(std::move(assets));
    if (!context)
        return context.error();

    std::unique_ptr<GMainLoop, Freer<g_main_loop_unref>> owned_loop(g_main_loop_new(nullptr, FALSE));
    GMainLoop* loop = owned_loop.get();
    ShellWindows windows([loop] { g_main_loop_quit(loop); });
    std::string key = make_invoke_key();
    Bridge bridge(key, *context, windows);
    wipe_string(key);

    // WebKit's processes would create the data folder with their default mode as soon as the web
    // context exists, so it is made private first, with WebKit's own folder inside it.
    std::filesystem::path data_dir = data_directory();
    for (auto const& folder : { data_dir, web_data_folder(data_dir) }) {
        if (auto prepared = prepare_private_folder(folder); !prepared)
            return setup_failed(prepared.error());
    }
    GObjectPtr<WebKitWebContext> web_context = make_web_context(bridge, data_dir, automation);
    if (auto loaded = bridge.load_channel_extension(web_context.get(), web_extension_directory()); !loaded) {
        std::fprintf(stderr, "the application could not be built: %s\n", loaded.error().detail().c_str());
        return 1;
    }

    GObjectPtr<WebKitUserContentManager> main_content(webkit_user_content_manager_new());
    WebKitWebView* main_view = make_view(web_context.get(), main_content.get(), automation);
    GlAcceleration const gl = probe_gl_acceleration();
    bridge.set_gl_acceleration(gl);
    // On a software rasteriser WebKit's compositing paints and composites each frame of the page
    // through it on every core: a streaming terminal spent twice the processor time and drew fewer frames.
    // The web sessions' views, laid over this one, take its policy.
    if (gl == GlAcceleration::Software)
        webkit_settings_set_hardware_acceleration_policy(
            webkit_web_view_get_settings(main_view), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    bridge.attach_main_view(main_view, main_content.get());
    g_signal_connect(main_view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    if (automation)
        g_signal_connect(
            web_context.get(), "automation-started", G_CALLBACK(on_automation_started), main_view);

    // The splash page calls nothing, so its view gets no bridge.
    GObjectPtr<WebKitWebContext> splash_context = make_splash_context(bridge);
    GObjectPtr<WebKitUserContentManager> splash_content(webkit_user_content_manager_new());
    WebKitWebView* splash_view = make_view(splash_context.get(), splash_content.get(), false);
    g_signal_connect(splash_view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);

    windows.set_icon(context->icon_png);
    windows.create(main_window_spec, GTK_WIDGET(main_view));
    windows.create(splash_window_spec, GTK_WIDGET(splash_view));
    // The splash first: its web process starts ahead of the main page's.
    webkit_web_view_load_uri(splash_view, page_uri(splash_window_spec).c_str());
    webkit_web_view_load_uri(main_view, page_uri(main_window_spec).c_str());

    SecretServiceProtector protector;
    auto app = App::create(bridge, protector, data_dir, build_command_table(), nullptr);
    if (!app)
        return setup_failed(app.error());
    bridge.set_app(app->get());
    install_native_rdp(data_dir);

    auto tray = AppTray::create(
        context->icon_png, std::move(*autostart), windows, [loop] { g_main_loop_quit(loop); });
    if (!tray)
        return setup_failed(tray.error());
    start_splash_handover(windows);

    g_main_loop_run(loop);
    // The exit: every RDP host is closed, the tray icon goes, then the process ends with every session.
    close_native_rdp();
    tray->reset();
    return 0;
}
