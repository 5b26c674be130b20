#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

// Replies and events on their way into the main view's page: batched per main-loop pass and delivered
// in the order they were made. Each item belongs to the page load it was made for, so replies meant
// for a page that has gone are dropped. Any thread may enqueue; delivery runs on the UI thread.
class PageDelivery {
public:
    PageDelivery() = default;
    PageDelivery(PageDelivery const&) = delete;
    PageDelivery& operator=(PageDelivery const&) = delete;
    ~PageDelivery();

    // UI thread, once: the view whose page receives the items.
    void attach(WebKitWebView* view) { m_view = view; }

    // The page load items made now belong to.
    std::uint64_t current_load();
    // UI thread: a new main-frame load began; what is queued for the old page is dropped.
    void page_load_started();

    // Any thread: queues one JSON item (a reply or an event) for the next delivery.
    void enqueue(std::uint64_t load, std::string item);

private:
    static gboolean on_flush(gpointer self);
    void flush();

    struct Item {
        std::uint64_t load;
        std::string json;
    };

    WebKitWebView* m_view = nullptr;
    // Guards the queue, the flush flag and the load count.
    std::mutex m_mutex;
    std::vector<Item> m_queue;
    guint m_flush_source = 0;
    std::uint64_t m_load = 0;
};
