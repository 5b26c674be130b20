// The web-process extension of the main view: reads each byte channel's pipe inside the web process
// and hands its messages to the page, which a streamed response of the app scheme could only do a few
// KiB at a time.
#include "gobject/gobject_ptr.h"
#include "handle/unique_fd.h"
#include "web_extension/extension_protocol.h"
#include "web_extension/page_channels.h"

#include <gio/gunixfdlist.h>
#include <memory>
#include <string>

namespace {

constexpr char const* page_data_key = "vantorel-page-channels";

std::string* g_key = nullptr;

std::shared_ptr<PageChannels>* channels_of(WebKitWebPage* page)
{
    return static_cast<std::shared_ptr<PageChannels>*>(g_object_get_data(G_OBJECT(page), page_data_key));
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer)
{
    if (std::string_view(webkit_user_message_get_name(message)) != channel_message_name)
        return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    GUnixFDList* fds = webkit_user_message_get_fd_list(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_UINT32) || !fds
        || g_unix_fd_list_get_length(fds) != 1)
        return TRUE;
    UniqueFd fd(g_unix_fd_list_get(fds, 0, nullptr));
    auto* channels = channels_of(page);
    if (fd && channels)
        (*channels)->take(g_variant_get_uint32(parameters), std::move(fd));
    return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer)
{
    g_object_set_data_full(G_OBJECT(page), page_data_key,
        new std::shared_ptr<PageChannels>(std::make_shared<PageChannels>(*g_key)),
        [](gpointer data) { delete static_cast<std::shared_ptr<PageChannels>*>(data); });
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    if (!webkit_frame_is_main_frame(frame))
        return;
    if (auto* channels = channels_of(page))
        (*channels)->document_started(frame);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, GVariant const* user_data)
{
    auto* data = const_cast<GVariant*>(user_data);
    if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE_STRING))
        return;
    // The key lives as long as the web process.
    g_key = new std::string(g_variant_get_string(data, nullptr));
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
        G_CALLBACK(on_window_object_cleared), nullptr);
}
