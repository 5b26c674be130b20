/*
 * Builds the table of commands that act on the desktop side: window operations, opening things
 * with the desktop, reading the clipboard and emitting events. A row joins a name, a body and
 * parameter readers, and the readers must stand in the order of the body's arguments. Window rows
 * share a wrapper that looks the main window up on each call, so no row keeps a pointer to a
 * closed window. Most bodies answer at once; the clipboard row hands its responder on and the text
 * follows later.
 */
#include "shell/bridge/shell_commands.h"

#include "commands/command_row.h"
#include "commands/host.h"
#include "opener/opener.h"
#include "shell/bridge/clipboard_text.h"
#include "shell/window/shell_windows.h"

#include <fmt/format.h>

namespace {

using json = nlohmann::json;

// Any JSON value; a missing key gives null.
ArgResult<json> read_any_arg(ArgRequest const& request)
{
    // A byte payload has no named values, so the error of the required lookup is returned instead
    // of null.
    if (payload_is_bytes(request.call))
        return std::unexpected(find_arg_value(request).error());
    auto const* value = find_optional_arg_value(request);
    return value ? *value : json();
}

// The desktop's default handler opens everything; a program to open with is never run.
ArgResult<std::monostate> read_no_program_arg(ArgRequest const& request)
{
    // A missing key and an explicit null both pass; any other value is refused, even an empty
    // text.
    auto const* value = find_optional_arg_value(request);
    if (value && !value->is_null())
        return std::unexpected(std::string("Ein bestimmtes Programm zum Öffnen wird nicht unterstützt."));
    // The value carries nothing, but it fills the first parameter of open_with_desktop.
    return std::monostate {};
}

param::Keyed<&read_any_arg> any(std::string_view key)
{
    return { key };
}

param::Keyed<&read_no_program_arg> no_program()
{
    return { "with" };
}

// Window operations exist only while the main window does.
std::expected<GtkWindow*, CommandError> main_window(ShellTarget& target, std::string_view command)
{
    if (GtkWindow* window = target.windows.find(main_window_spec.label))
        return window;
    return std::unexpected(CommandError::message(fmt::format("Command {} not found", command)));
}

// A window operation: the body runs on the main window, which the page's own view lives in.
template <typename Body, typename... Params>
BasicCommandRow<ShellTarget> window_command(std::string_view action, Body body, Params... params)
{
    // "close" becomes "plugin:window|close". The body keeps its own copy of the name for the error
    // main_window gives.
    std::string name = fmt::format("plugin:window|{}", action);
    return make_row<ShellTarget>(
        name, CommandKind::Sync,
        [body = std::move(body), name](ShellTarget& target, auto... values) -> CommandResult {
            // Returns the error when there is no main window, so a body is never called with null.
            GtkWindow* window = TRY(main_window(target, name));
            return body(window, std::move(values)...);
        },
        param::context(), std::move(params)...);
}

CommandResult bool_reply(bool value)
{
    return value ? "true" : "false";
}

bool is_fullscreen(GtkWindow* window)
{
    // A widget has no GdkWindow until it is realized; such a window counts as not fullscreen.
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
}

// The page asks once its press has come through; a button let go meanwhile (a quick click, the first
// of a double click) starts no move, which would otherwise follow the pointer until the next click.
void start_dragging(GtkWindow* window)
{
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (!pointer || !gdk)
        return;
    GdkModifierType buttons {};
    // Only the button state is wanted here, so both coordinates are left out.
    gdk_window_get_device_position(gdk, pointer, nullptr, nullptr, &buttons);
    if (!(buttons & GDK_BUTTON1_MASK))
        return;
    int x = 0;
    int y = 0;
    // Read separately because the move needs root window coordinates, while the call above works
    // relative to the window.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // Button 1 is the one tested above; the move lasts until it is released.
    gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
}

// The opener function is a template argument, so the three opener rows share this body and differ
// only in what they call and how their target is read.
template <auto Open>
CommandResult open_with_desktop(std::monostate, std::string target)
{
    return unit_reply(Open(target));
}

} // namespace

ShellCommandTable build_shell_command_table()
{
    ShellCommandTable table;
    table.add(window_command("close", [](GtkWindow* window) {
        // Works like the window's close button: handlers of the close request may still refuse it,
        // and the reply doesn't wait for the window to go.
        gtk_window_close(window);
        return unit_reply();
    }));
    table.add(window_command("minimize", [](GtkWindow* window) {
        gtk_window_iconify(window);
        return unit_reply();
    }));
    table.add(window_command("toggle_maximize", [](GtkWindow* window) {
        // Maximizing is a request to the window manager, so is_maximized may still give the old
        // state just after this reply.
        if (gtk_window_is_maximized(window))
            gtk_window_unmaximize(window);
        else
            gtk_window_maximize(window);
        return unit_reply();
    }));
    table.add(window_command(
        "is_maximized", [](GtkWindow* window) { return bool_reply(gtk_window_is_maximized(window)); }));
    table.add(
        window_command("is_fullscreen", [](GtkWindow* window) { return bool_reply(is_fullscreen(window)); }));
    table.add(window_command(
        "set_fullscreen",
        [](GtkWindow* window, bool on) {
            if (on)
                gtk_window_fullscreen(window);
            else
                gtk_window_unfullscreen(window);
            return unit_reply();
        },
        param::flag("value")));
    table.add(window_command("start_dragging", [](GtkWindow* window) {
        start_dragging(window);
        return unit_reply();
    }));

    // The readers match open_with_desktop in order: no_program gives the monostate and the text
    // gives the target. A refused "with" therefore never reaches the opener.
    table.add(make_row<ShellTarget>("plugin:opener|open_url", CommandKind::Sync,
        open_with_desktop<&opener_open_url>, no_program(), param::text("url")));
    table.add(make_row<ShellTarget>("plugin:opener|open_path", CommandKind::Sync,
        open_with_desktop<&opener_open_path>, no_program(), param::local_path("path")));
    table.add(make_row<ShellTarget>("plugin:opener|reveal_item_in_dir", CommandKind::Sync,
        open_with_desktop<&opener_reveal_item>, no_program(), param::local_path("path")));

    table.add(make_row<ShellTarget>(
        "plugin:clipboard|read_text", CommandKind::Sync,
        [](std::optional<std::string> selection, Responder responder) {
            // Only the exact text "primary" picks the primary selection; a missing or different
            // value reads the clipboard.
            read_clipboard_text(selection == "primary" ? GDK_SELECTION_PRIMARY : GDK_SELECTION_CLIPBOARD,
                std::move(responder));
            // This return only ends the call; the text is answered through the responder from
            // GTK's callback.
            return unit_reply();
        },
        param::optional_text("selection"), param::deferred_reply()));

    table.add(make_row<ShellTarget>(
        "plugin:event|emit", CommandKind::Sync,
        [](ShellTarget& target, std::string event, json payload) {
            // A missing payload is sent as "null". Invalid UTF-8 is replaced, since the default
            // handler would throw here.
            target.host.broadcast(event, payload.dump(-1, ' ', false, json::error_handler_t::replace));
            return unit_reply();
        },
        param::context(), param::text("event"), any("payload")));
    return table;
}
