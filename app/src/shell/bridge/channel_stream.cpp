#include "shell/bridge/channel_stream.h"

#include <gio/gunixinputstream.h>

namespace {

// WebKit passes each chunk it reads on to the web process as one IPC message; a message over 4 KiB
// goes through a shared-memory region mapped and unmapped per message, which costs several times the
// copy. Reads just under that size stay in the socket message, which carried two to four times the
// bytes per second here.
constexpr gsize read_cap = 4000;

struct ChannelStream {
    GUnixInputStream parent;
};

struct ChannelStreamClass {
    GUnixInputStreamClass parent_class;
};

G_DEFINE_TYPE(ChannelStream, channel_stream, G_TYPE_UNIX_INPUT_STREAM)

gssize channel_stream_read(
    GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error)
{
    return G_INPUT_STREAM_CLASS(channel_stream_parent_class)
        ->read_fn(stream, buffer, count < read_cap ? count : read_cap, cancellable, error);
}

void channel_stream_class_init(ChannelStreamClass* klass)
{
    G_INPUT_STREAM_CLASS(klass)->read_fn = channel_stream_read;
}

void channel_stream_init(ChannelStream*)
{
}

} // namespace

GInputStream* channel_stream_new(int read_fd)
{
    return G_INPUT_STREAM(g_object_new(channel_stream_get_type(), "fd", read_fd, "close-fd", TRUE, nullptr));
}
