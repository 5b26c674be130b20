// The plainest way the same pipe's bytes reach a page: a web-process module that, handed the read end,
// reads each framed message straight into a fresh Uint8Array with blocking reads and gives it to the
// page's window.referenceMessage, with nothing in between: no main-loop watch, no staging, no holding.
// The benchmark's reference for the channel extension; loaded only into the benchmark's own web view.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <jsc/jsc.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

namespace {

constexpr char const* pipe_message_name = "bench.reference-pipe";

// The main frame's script context of the benchmark's one page.
JSCContext* g_context = nullptr;

bool read_exact(int fd, void* into, std::size_t length)
{
    auto* at = static_cast<std::uint8_t*>(into);
    while (length > 0) {
        auto const count = ::read(fd, at, length);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        at += count;
        length -= static_cast<std::size_t>(count);
    }
    return true;
}

// Reads messages until the end mark (length 0xffffffff and an index), then calls the page's
// window.referenceEnded.
void read_all(int fd, JSCContext* context)
{
    JSCValue* handler = jsc_context_get_value(context, "referenceMessage");
    for (;;) {
        std::uint32_t length = 0;
        if (!read_exact(fd, &length, sizeof length))
            break;
        if (length == 0xffffffffu) {
            std::uint32_t index = 0;
            (void)read_exact(fd, &index, sizeof index);
            break;
        }
        JSCValue* message = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, length);
        gsize size = 0;
        void* data = jsc_value_typed_array_get_data(message, &size);
        if (size != length || !read_exact(fd, data, length)) {
            g_object_unref(message);
            break;
        }
        JSCValue* result = jsc_value_function_call(handler, JSC_TYPE_VALUE, message, G_TYPE_NONE);
        g_clear_object(&result);
        g_object_unref(message);
    }
    g_object_unref(handler);
    JSCValue* ended = jsc_context_evaluate(context, "window.referenceEnded()", -1);
    g_object_unref(ended);
}

gboolean on_user_message(WebKitWebPage*, WebKitUserMessage* message, gpointer)
{
    if (std::strcmp(webkit_user_message_get_name(message), pipe_message_name) != 0)
        return FALSE;
    GUnixFDList* fds = webkit_user_message_get_fd_list(message);
    if (!fds || g_unix_fd_list_get_length(fds) != 1)
        return TRUE;
    int const fd = g_unix_fd_list_get(fds, 0, nullptr);
    if (fd < 0)
        return TRUE;
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (g_context)
        read_all(fd, g_context);
    ::close(fd);
    return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer)
{
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage*, WebKitFrame* frame, gpointer)
{
    if (!webkit_frame_is_main_frame(frame))
        return;
    if (g_context)
        g_object_unref(g_context);
    g_context = webkit_frame_get_js_context(frame);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension)
{
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
        G_CALLBACK(on_window_object_cleared), nullptr);
}
