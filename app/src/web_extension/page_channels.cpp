#include "web_extension/page_channels.h"

#include "gobject/gobject_ptr.h"
#include "web_extension/channel_stream_reader.h"
#include "web_extension/extension_protocol.h"

#include <algorithm>
#include <fcntl.h>
#include <glib-unix.h>
#include <sodium.h>
#include <string_view>

namespace {

constexpr std::string_view app_page_prefix = "app://localhost/";
// Bytes one wake-up reads at most, so that a fast channel leaves the page time to paint.
constexpr std::size_t read_budget = 8u << 20;

using JscValuePtr = GObjectPtr<JSCValue>;

// A page callback that throws must not leave an exception pending in the context.
void clear_exception(JSCValue* value)
{
    jsc_context_clear_exception(jsc_value_get_context(value));
}

} // namespace

// One channel's pipe and reader. Each message is read into one Uint8Array of the channel, kept and
// grown to the largest message, both in JavaScriptCore's memory (external buffers abort the web
// process). The page script slices each message's own array from it, or on a lent channel hands on a
// view of it that the page copies from during its handler. A fresh array per message was slower by
// half: JavaScriptCore fills it with zeros and the read then touches new pages.
class PageChannels::Channel final : public ChannelStreamReader::Target {
public:
    Channel(PageChannels& owner, std::uint32_t id, UniqueFd fd)
        : m_owner(owner)
        , m_id(id)
        , m_fd(std::move(fd))
        , m_reader(*this)
    {
        watch();
    }

    ~Channel() override
    {
        if (m_source != 0)
            g_source_remove(m_source);
    }

    std::span<std::uint8_t> begin_message(std::size_t length) override
    {
        JSCContext* context = jsc_value_get_context(m_owner.m_sink);
        if (!m_staging || m_capacity < length) {
            std::size_t capacity = std::max<std::size_t>(length, 1 << 20);
            m_staging.reset(jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, capacity));
            if (!m_staging || !jsc_value_is_typed_array(m_staging.get())) {
                jsc_context_clear_exception(context);
                m_staging.reset();
                m_capacity = 0;
                return {};
            }
            gsize size = 0;
            m_data = static_cast<std::uint8_t*>(jsc_value_typed_array_get_data(m_staging.get(), &size));
            m_capacity = size;
        }
        m_length = length;
        return { m_data, length };
    }

    // The page answers true when it holds the channel: reading stops until it calls resume.
    bool message_done() override
    {
        JscValuePtr held(jsc_value_object_invoke_method(m_owner.m_sink, "message", G_TYPE_UINT, m_id,
            JSC_TYPE_VALUE, m_staging.get(), G_TYPE_DOUBLE, static_cast<double>(m_length), G_TYPE_NONE));
        clear_exception(m_owner.m_sink);
        return !held || !jsc_value_to_boolean(held.get());
    }

    // The page lets go once it has taken in most of what it held. The pipe is read at once, inside the
    // page's call: the watch runs only after WebKit's own work, so the page would otherwise go without
    // output for a frame each time. May end the channel, and with it this object.
    void resume()
    {
        if (m_source != 0 || !m_held)
            return;
        m_held = false;
        auto const after = read_pipe();
        if (after == After::Watch)
            watch();
        else if (after == After::Ended)
            m_owner.channel_ended(m_id);
    }

    void end_mark(std::uint32_t index) override { tell_end(static_cast<double>(index)); }

private:
    void watch()
    {
        // Below WebKit's own work (input, layout, painting), so that a channel that never runs dry
        // cannot starve the page.
        m_source = g_unix_fd_add_full(G_PRIORITY_DEFAULT_IDLE, m_fd.get(),
            static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_readable, this, nullptr);
    }

    enum class After { Watch, Held, Ended };

    After read_pipe()
    {
        auto const status = m_reader.read_available(m_fd.get(), read_budget);
        if (status == ChannelStreamReader::Status::Open)
            return After::Watch;
        if (status == ChannelStreamReader::Status::Held) {
            m_held = true;
            return After::Held;
        }
        // A pipe that closes without an end mark ends the channel all the same.
        tell_end(-1);
        return After::Ended;
    }

    static gboolean on_readable(gint, GIOCondition, gpointer self)
    {
        auto* channel = static_cast<Channel*>(self);
        auto const after = channel->read_pipe();
        if (after == After::Watch)
            return G_SOURCE_CONTINUE;
        channel->m_source = 0;
        if (after == After::Ended)
            channel->m_owner.channel_ended(channel->m_id);
        return G_SOURCE_REMOVE;
    }

    void tell_end(double index)
    {
        JscValuePtr answer(jsc_value_object_invoke_method(
            m_owner.m_sink, "end", G_TYPE_UINT, m_id, G_TYPE_DOUBLE, index, G_TYPE_NONE));
        clear_exception(m_owner.m_sink);
    }

    PageChannels& m_owner;
    std::uint32_t m_id;
    UniqueFd m_fd;
    ChannelStreamReader m_reader;
    JscValuePtr m_staging;
    std::uint8_t* m_data = nullptr;
    std::size_t m_capacity = 0;
    std::size_t m_length = 0;
    guint m_source = 0;
    bool m_held = false;
};

// Ties the registration global to the page load it was made for.
struct PageChannels::Registration {
    std::weak_ptr<PageChannels> owner;
    std::uint64_t load;
};

PageChannels::PageChannels(std::string key)
    : m_key(std::move(key))
{
}

PageChannels::~PageChannels()
{
    close_all();
    sodium_memzero(m_key.data(), m_key.size());
}

void PageChannels::close_all()
{
    m_channels.clear();
    if (m_sink)
        g_object_unref(std::exchange(m_sink, nullptr));
}

void PageChannels::document_started(WebKitFrame* frame)
{
    close_all();
    ++m_load;
    char const* uri = webkit_frame_get_uri(frame);
    if (!uri || !std::string_view(uri).starts_with(app_page_prefix))
        return;
    GObjectPtr<JSCContext> context(webkit_frame_get_js_context(frame));
    auto* registration = new Registration { weak_from_this(), m_load };
    JscValuePtr function(jsc_value_new_function(
        context.get(), channel_register_global, G_CALLBACK(on_register), registration,
        [](gpointer data) { delete static_cast<Registration*>(data); }, G_TYPE_BOOLEAN, 2, G_TYPE_STRING,
        JSC_TYPE_VALUE));
    JscValuePtr global(jsc_context_get_global_object(context.get()));
    jsc_value_object_define_property_data(
        global.get(), channel_register_global, JSC_VALUE_PROPERTY_CONFIGURABLE, function.get());
}

gboolean PageChannels::on_register(char const* key, JSCValue* sink, gpointer data)
{
    auto& registration = *static_cast<Registration*>(data);
    auto owner = registration.owner.lock();
    return owner && owner->register_sink(registration.load, key, sink);
}

bool PageChannels::register_sink(std::uint64_t load, char const* key, JSCValue* sink)
{
    JSCContext* context = jsc_value_get_context(sink);
    // The first caller is the page script at document start; nobody may call it after.
    JscValuePtr global(jsc_context_get_global_object(context));
    jsc_value_object_delete_property(global.get(), channel_register_global);
    std::string_view const given = key ? key : "";
    bool const keyed
        = given.size() == m_key.size() && sodium_memcmp(given.data(), m_key.data(), m_key.size()) == 0;
    if (load != m_load || m_sink || !keyed || !jsc_value_is_object(sink))
        return false;
    m_sink = JSC_VALUE(g_object_ref(sink));
    // The page's way back to us: it resumes a channel it held.
    auto* registration = new Registration { weak_from_this(), m_load };
    JscValuePtr resume(jsc_value_new_function(
        context, nullptr, G_CALLBACK(on_resume), registration,
        [](gpointer data) { delete static_cast<Registration*>(data); }, G_TYPE_NONE, 1, G_TYPE_UINT));
    JscValuePtr answer(
        jsc_value_object_invoke_method(m_sink, "attach", JSC_TYPE_VALUE, resume.get(), G_TYPE_NONE));
    clear_exception(m_sink);
    return true;
}

void PageChannels::on_resume(guint id, gpointer data)
{
    auto& registration = *static_cast<Registration*>(data);
    auto owner = registration.owner.lock();
    if (!owner || registration.load != owner->m_load)
        return;
    if (auto found = owner->m_channels.find(id); found != owner->m_channels.end())
        found->second->resume();
}

void PageChannels::take(std::uint32_t id, UniqueFd fd)
{
    if (!m_sink || m_channels.contains(id))
        return;
    JscValuePtr accepted(jsc_value_object_invoke_method(m_sink, "accept", G_TYPE_UINT, id, G_TYPE_NONE));
    clear_exception(m_sink);
    if (!accepted || !jsc_value_to_boolean(accepted.get()))
        return;
    int const flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        JscValuePtr answer(
            jsc_value_object_invoke_method(m_sink, "end", G_TYPE_UINT, id, G_TYPE_DOUBLE, -1.0, G_TYPE_NONE));
        clear_exception(m_sink);
        return;
    }
    m_channels.emplace(id, std::make_unique<Channel>(*this, id, std::move(fd)));
}

void PageChannels::channel_ended(std::uint32_t id)
{
    m_channels.erase(id);
}
