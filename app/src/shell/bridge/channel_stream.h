#pragma once

#include <gio/gio.h>

// The body of a channel's streaming response: the read end of its pipe, owned by the stream. UI thread.
GInputStream* channel_stream_new(int read_fd);
