#pragma once

#include "error/result.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// GTK's own declaration, repeated so that the command layer needs no GTK headers.
typedef struct _GtkOverlay GtkOverlay;

// The writing end of one byte channel a page announced. Session or writer thread only. `send` waits
// while the page is behind, which is the back-pressure a plain writer needs; a thread that must keep
// serving other input (a terminal's keys) uses `offer` and `flush` instead and never waits.
class ChannelWriter {
public:
    virtual ~ChannelWriter() = default;

    // Sends one message; fails once the page has stopped reading.
    virtual Result<void> send(std::span<std::uint8_t const> message) = 0;
    // Sends one message without waiting: what the page cannot take now is queued in the writer. True
    // when nothing is queued.
    virtual Result<bool> offer(std::span<std::uint8_t const> message)
    {
        TRY(send(message));
        return true;
    }
    // Writes queued bytes as far as the page takes them now; true once nothing is queued.
    virtual Result<bool> flush() { return true; }
    // A descriptor that polls writable when `flush` can make progress; -1 when nothing ever queues.
    virtual int flush_fd() const { return -1; }
    // Tells the page that no more messages follow; nothing may be sent after it.
    virtual void end() = 0;
};

// The window holding the calling web view, for bodies that place native children in it.
class HostWindow {
public:
    virtual ~HostWindow() = default;

    virtual std::string const& label() const = 0;
    // CSS pixels of the window's own page to device pixels: the GTK scale factor times page_scale.
    virtual Result<double> scale_factor() const = 0;
    // The overlay over the window's own web view that native children are laid on (see
    // shell/window/overlay_children.h); null where there are no windows. UI thread.
    virtual GtkOverlay* overlay() const = 0;
};

// What the command layer needs of whoever hosts it: the desktop bridge or the test harness.
class Host {
public:
    virtual ~Host() = default;

    // Sends an event to the app's own views (never to device web views). payload_json is compact JSON
    // text, passed on as it is so that its key order holds. Any thread; never fails towards the
    // caller: an event that cannot be delivered is lost.
    virtual void broadcast(std::string_view event, std::string_view payload_json) = 0;

    // Opens the byte channel that the page of view_label announced with "__CHANNEL__:<id>".
    // Any thread.
    virtual Result<std::unique_ptr<ChannelWriter>> open_channel(std::string_view view_label, std::uint32_t id)
        = 0;

    // The window whose own web view is view_label; null when the view is not a window's own view
    // (a child web view) or no window exists. UI thread.
    virtual std::shared_ptr<HostWindow> calling_window(std::string_view view_label) = 0;
};
