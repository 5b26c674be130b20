/*
 * Implements the commands that open, place, steer and close the web views of sessions. Opening
 * hops between threads: it checks the calling window on the UI thread, resolves the connection and
 * its login on the pool, then returns to the UI thread to create the view and enter it in the
 * session table. The remaining commands look a view up in that table by session id and act on it
 * directly; when there is none, they still reply with success. The table of commands at the end
 * ties each handler to its name and argument readers.
 */
#include "web/web_commands.h"

#include "commands/command_row.h"
#include "state/session_target.h"
#include "web/autofill_call.h"
#include "web/web_address.h"
#include "web/web_session_view.h"
#include "web/web_settings.h"

#include <fmt/format.h>
#include <functional>
#include <future>

namespace {

// The label of the calling view; the window is looked up on the UI thread, where the windows live.
struct CallingView {
    // Takes the label from the call itself, unlike the other readers, which are given the name of
    // an argument.
    ArgResult<std::string> read(App&, CommandCall const& call) const { return call.view_label; }
};

// The window whose own web view is the calling view. UI thread.
std::expected<std::shared_ptr<HostWindow>, CommandError> calling_window(
    App& app, std::string const& view_label)
{
    auto window = app.host().calling_window(view_label);
    if (!window)
        return std::unexpected(CommandError::message("current webview is not a WebviewWindow"));
    return window;
}

// Runs work on the UI thread and waits for its result. Pool threads only.
CommandResult on_ui_thread(App& app, std::function<CommandResult()> work)
{
    struct Job {
        std::function<CommandResult()> work;
        std::promise<CommandResult> done;
    };
    // Once handed over, the job belongs to the main context, whose destroy notification deletes
    // it. Should the source be dropped without running, the promise dies with the job and get
    // throws instead of waiting forever.
    auto* job = new Job { std::move(work), {} };
    auto result = job->done.get_future();
    g_main_context_invoke_full(
        app.ui_context(), G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* job = static_cast<Job*>(data);
            job->done.set_value(job->work());
            // Makes it a one-shot source; the job's work has been moved into its result by then
            // and must not run twice.
            return G_SOURCE_REMOVE;
        },
        job, [](gpointer data) { delete static_cast<Job*>(data); });
    // Because the caller is held here until the work is done, the lambdas passed in may capture
    // its locals by reference.
    return result.get();
}

// The session's login as the autofill fills it: a password login with a user name or a password.
std::optional<SecretString> autofill_for(
    WebSettings const& settings, std::optional<SessionLogin> const& login, Url const& address)
{
    if (!settings.autofill || !login || login->kind != CredentialKind::Password)
        return std::nullopt;
    // A missing password is treated as an empty one, so a login with just a user name is still
    // filled in.
    std::string_view const password = login->password ? login->password->view() : std::string_view();
    if (login->username.empty() && password.empty())
        return std::nullopt;
    return autofill_call(serialize_origin(url_origin(address)), login->username, password);
}

CommandResult create_view(App& app, std::string const& view_label, Bounds const& bounds, WebViewSetup setup)
{
    // Looked up again: the window may have closed while the connection was resolved.
    auto window = calling_window(app, view_label);
    if (!window)
        return std::unexpected(std::move(window).error());
    GtkOverlay* overlay = (*window)->overlay();
    if (!overlay)
        return std::unexpected(
            CommandError::message("Web-Ansicht konnte nicht erstellt werden: the window has no overlay"));
    // Both strings are taken before setup is moved into the view, as the table entry and the reply
    // need them afterwards.
    std::string const session_id = setup.session_id;
    std::string const address = serialize_url(setup.address);
    auto view = WebSessionView::create(app, overlay, bounds, std::move(setup));
    if (!view)
        return std::unexpected(
            CommandError::message(fmt::format("Web-Ansicht konnte nicht erstellt werden: {}", view.error())));
    // A replaced view would otherwise go on running hidden, with its credentials.
    if (auto replaced = app.web_sessions().replace(session_id, *view))
        (*replaced)->close();
    // The reply is the address after normalising, which can differ from what the connection
    // stores.
    return json_reply(address);
}

// Resolves and prepares on the pool; the view itself is made on the UI thread.
CommandResult web_open(
    App& app, std::string view_label, std::string session_id, std::string connection_id, Bounds bounds)
{
    // The calling window comes first, so that a view that is none learns so before the vault is asked.
    TRY(on_ui_thread(app, [&app, &view_label]() -> CommandResult {
        // Only tests that the window exists; the pointer is dropped on the UI thread and
        // create_view fetches its own.
        if (auto window = calling_window(app, view_label); !window)
            return std::unexpected(std::move(window).error());
        return unit_reply();
    }));
    auto resolved = TRY(resolve_session(app.state(), connection_id, std::nullopt));
    // A reference into resolved, so that the reset below clears the login in place and not a copy.
    auto& login = resolved.login;
    auto address = web_page_address(resolved.connection.host, resolved.connection.port);
    if (!address)
        return std::unexpected(std::move(address).error());
    WebSettings const settings = read_web_settings(resolved.connection.settings);
    WebViewSetup setup;
    setup.session_id = std::move(session_id);
    setup.address = std::move(*address);
    setup.insecure = settings.ignore_cert_errors;
    // Reads setup.address because address itself has been moved from. The script and the
    // credentials both need the login, so they are made before it is reset.
    setup.autofill_call = autofill_for(settings, login, setup.address);
    setup.credentials = basic_auth_credentials(app.state(), settings, login);
    // Nothing after this needs the login, so it is gone before the wait for the UI thread begins.
    login.reset();
    // The work travels in a std::function, which demands a copyable callable. Sharing the setup
    // means that copies of the lambda don't copy its contents, and create_view can move them out
    // on its single run.
    auto shared = std::make_shared<WebViewSetup>(std::move(setup));
    return on_ui_thread(app, [&app, &view_label, &bounds, shared] {
        return create_view(app, view_label, bounds, std::move(*shared));
    });
}

CommandResult web_set_bounds(WebSessions& sessions, std::string session_id, Bounds bounds)
{
    // A resize may arrive after the view was closed, so an unknown session is not an error.
    if (auto view = sessions.find(session_id))
        (*view)->set_bounds(bounds);
    return unit_reply();
}

CommandResult web_set_visible(WebSessions& sessions, std::string session_id, bool visible)
{
    if (auto view = sessions.find(session_id))
        (*view)->set_visible(visible);
    return unit_reply();
}

CommandResult web_focus(WebSessions& sessions, std::string session_id)
{
    if (auto view = sessions.find(session_id))
        (*view)->focus();
    return unit_reply();
}

CommandResult web_navigate(WebSessions& sessions, std::string session_id, std::string target)
{
    auto view = sessions.find(session_id);
    // Comes before the target is looked at, so even an invalid address gets a plain success when
    // the session has no view.
    if (!view)
        return unit_reply();
    // Going back and forward runs as script in the page, on the page's own history.
    if (target == "back")
        (*view)->run_script("history.back()");
    else if (target == "forward")
        (*view)->run_script("history.forward()");
    else if (target == "reload")
        (*view)->reload();
    else
        (*view)->navigate(TRY(normalize_web_url(target)));
    return unit_reply();
}

CommandResult web_close(WebSessions& sessions, std::string session_id)
{
    // Takes the view out of the table before closing it, so a repeated close finds nothing and
    // still succeeds.
    if (auto view = sessions.take(session_id))
        (*view)->close();
    return unit_reply();
}

} // namespace

// The argument readers of each entry stand in the order of the handler's parameters, and the
// quoted names are the keys callers use.
void register_web_commands(CommandTable& table)
{
    // Async because web_open blocks in on_ui_thread, which needs a pool thread; the Sync commands
    // below touch the views without such a hop.
    table.add(make_command("web_open", CommandKind::Async, web_open, param::context(), CallingView {},
        param::text("sessionId"), param::text("connectionId"), param::bounds("bounds")));
    table.add(make_command("web_set_bounds", CommandKind::Sync, web_set_bounds,
        param::managed<&App::web_sessions>(), param::text("sessionId"), param::bounds("bounds")));
    table.add(make_command("web_set_visible", CommandKind::Sync, web_set_visible,
        param::managed<&App::web_sessions>(), param::text("sessionId"), param::flag("visible")));
    table.add(make_command("web_focus", CommandKind::Sync, web_focus, param::managed<&App::web_sessions>(),
        param::text("sessionId")));
    table.add(make_command("web_navigate", CommandKind::Sync, web_navigate,
        param::managed<&App::web_sessions>(), param::text("sessionId"), param::text("target")));
    table.add(make_command("web_close", CommandKind::Sync, web_close, param::managed<&App::web_sessions>(),
        param::text("sessionId")));
}
