#pragma once

#include <freerdp/client/cliprdr.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Clipboard text in the remote side's form: UTF-16LE with CR LF line ends and a closing NUL.
std::vector<std::uint8_t> clipboard_text_to_remote(std::string_view text);
// Remote clipboard data of the format (CF_UNICODETEXT or CF_TEXT) as UTF-8 with LF line ends, up to
// its first NUL; none when it is not text.
std::optional<std::string> clipboard_text_from_remote(
    std::span<std::uint8_t const> data, std::uint32_t format);

// The clipboard of one session shared as text with the remote side over cliprdr. The channel's
// callbacks run on its own thread; what goes to the server is handed to `send`, which queues it to the
// worker; the GTK clipboard is touched on the UI thread only, through `post_ui` from other threads.
class RdpClipboard : public std::enable_shared_from_this<RdpClipboard> {
public:
    using Send = std::function<void(std::function<void(CliprdrClientContext&)>)>;
    using Post = std::function<void(std::function<void()>)>;

    RdpClipboard(Send send, Post post_ui);

    // UI thread: follows the desktop's clipboard and offers remote text in the owner's name.
    void watch(GtkWidget* owner);
    void unwatch();

    // Worker: the channel is up (its callbacks come here) or gone.
    void attach(CliprdrClientContext& context);
    void detach();

private:
    void read_local();
    void offer_local();
    void take_remote(std::string text);

    static UINT on_monitor_ready(CliprdrClientContext*, CLIPRDR_MONITOR_READY const*);
    static UINT on_capabilities(CliprdrClientContext*, CLIPRDR_CAPABILITIES const*);
    static UINT on_format_list(CliprdrClientContext*, CLIPRDR_FORMAT_LIST const*);
    static UINT on_format_list_response(CliprdrClientContext*, CLIPRDR_FORMAT_LIST_RESPONSE const*);
    static UINT on_data_request(CliprdrClientContext*, CLIPRDR_FORMAT_DATA_REQUEST const*);
    static UINT on_data_response(CliprdrClientContext*, CLIPRDR_FORMAT_DATA_RESPONSE const*);

    Send m_send;
    Post m_post_ui;

    std::mutex m_mutex;
    std::optional<std::string> m_local_text; // under mutex: the desktop's text, none when it has none
    bool m_ready = false; // under mutex: the server's monitor is ready for format lists
    std::uint32_t m_requested = 0; // under mutex: the format asked of the server

    GtkWidget* m_owner = nullptr; // UI thread
    GtkClipboard* m_clipboard = nullptr; // UI thread
    gulong m_handler = 0; // UI thread
};
