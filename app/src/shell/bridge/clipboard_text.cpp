/*
 * Passes the responder on the heap through GTK's asynchronous text request to a callback that
 * answers with the text or null and frees it.
 */
#include "shell/bridge/clipboard_text.h"

#include "commands/command_result.h"
#include "gobject/guard_callback.h"
#include "secure/secret_string.h"

#include <memory>
#include <optional>
#include <string>

namespace {

void on_text(GtkClipboard*, gchar const* text, gpointer data)
{
    // Takes ownership outside the guarded body, so the responder is freed however that body ends.
    std::unique_ptr<Responder> responder(static_cast<Responder*>(data));
    guard_callback([&] {
        // The text may be a password copied from a password manager.
        std::optional<std::string> value;
        // Null leaves the value unset, which stays distinct from an empty text.
        if (text)
            value.emplace(text);
        respond_result(*responder, optional_string_reply(value));
        if (value)
            wipe_string(*value);
    });
}

} // namespace

void read_clipboard_text(GdkAtom selection, Responder responder)
{
    GtkClipboard* clipboard = gtk_clipboard_get_for_display(gdk_display_get_default(), selection);
    gtk_clipboard_request_text(clipboard, on_text, new Responder(std::move(responder)));
}
