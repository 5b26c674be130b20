#pragma once

#include "handle/unique_fd.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <webkit2/webkit-web-extension.h>

// The byte channels of one web page: the page script's sink, registered with the per-process key once
// per page load, and a reader for each pipe the program sent. Web process main loop.
class PageChannels : public std::enable_shared_from_this<PageChannels> {
public:
    explicit PageChannels(std::string key);
    PageChannels(PageChannels const&) = delete;
    PageChannels& operator=(PageChannels const&) = delete;
    ~PageChannels();

    // The main frame has a new document: every descriptor of the old one is closed, so their writers
    // see the pipe closed; an app page gets the registration global for its page script.
    void document_started(WebKitFrame* frame);

    // The read end of channel `id`: watched when the page's sink takes the channel, else closed.
    void take(std::uint32_t id, UniqueFd fd);

private:
    class Channel;
    struct Registration;

    static gboolean on_register(char const* key, JSCValue* sink, gpointer registration);
    static void on_resume(guint id, gpointer registration);
    bool register_sink(std::uint64_t load, char const* key, JSCValue* sink);
    void close_all();
    void channel_ended(std::uint32_t id);

    std::string m_key;
    std::uint64_t m_load = 0;
    // The page script's sink object (accept, message, end, attach) of the current page load.
    JSCValue* m_sink = nullptr;
    std::map<std::uint32_t, std::unique_ptr<Channel>> m_channels;
};
