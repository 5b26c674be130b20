#include "shell/bridge/page_delivery.h"

#include "gobject/guard_callback.h"
#include "secure/secret_string.h"
#include "shell/bridge/app_page.h"

PageDelivery::~PageDelivery()
{
    std::lock_guard lock(m_mutex);
    if (m_flush_source != 0)
        g_source_remove(m_flush_source);
    for (auto& item : m_queue)
        wipe_string(item.json);
}

std::uint64_t PageDelivery::current_load()
{
    std::lock_guard lock(m_mutex);
    return m_load;
}

void PageDelivery::page_load_started()
{
    std::lock_guard lock(m_mutex);
    ++m_load;
}

void PageDelivery::enqueue(std::uint64_t load, std::string item)
{
    std::lock_guard lock(m_mutex);
    m_queue.push_back({ load, std::move(item) });
    if (m_flush_source != 0)
        return;
    m_flush_source = g_idle_add_full(G_PRIORITY_DEFAULT, on_flush, this, nullptr);
}

gboolean PageDelivery::on_flush(gpointer self)
{
    guard_callback([self] { static_cast<PageDelivery*>(self)->flush(); });
    return G_SOURCE_REMOVE;
}

void PageDelivery::flush()
{
    std::vector<Item> queue;
    std::uint64_t load;
    {
        std::lock_guard lock(m_mutex);
        queue.swap(m_queue);
        m_flush_source = 0;
        load = m_load;
    }
    // A bare call of a property path with JSON arguments is read by JavaScriptCore's JSON parser
    // instead of its script compiler: a tree of several megabytes arrives in a fraction of the time.
    // A guard such as "a&&a.f(…)" would lose that; the page always has the bridge here.
    constexpr std::string_view head = "window.__VANTOREL_IPC__.__deliver([";
    constexpr std::string_view tail = "])";
    // Allocated once at its full size: the replies may carry a revealed secret, and each buffer a
    // growing script outgrew would keep them in freed memory. What WebKit copies on the way into the
    // page is out of our reach.
    std::size_t size = head.size() + tail.size();
    for (auto const& item : queue)
        size += item.json.size() + 1;
    std::string script;
    script.reserve(size);
    script += head;
    bool first = true;
    for (auto& item : queue) {
        if (item.load == load) {
            if (!first)
                script += ',';
            script += item.json;
            first = false;
        }
        // Replies may carry a revealed secret.
        wipe_string(item.json);
    }
    script += tail;
    if (!first && view_shows_app_page(m_view))
        webkit_web_view_evaluate_javascript(
            m_view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    wipe_string(script);
}
