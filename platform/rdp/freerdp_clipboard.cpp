/*
 * Carries plain text between the desktop's GTK clipboard and the server, one path each way.
 * Desktop text goes from read_local into m_local_text, offer_local announces only that text
 * exists, and on_data_request encodes it once the server asks. Server text starts with
 * on_format_list, which asks for it straight away; on_data_response decodes the answer and posts
 * it to take_remote, which makes the session's widget the clipboard owner. The mutex guards what
 * both threads touch, and it is released before anything is sent or posted.
 */
#include "rdp/freerdp_clipboard.h"

#include <winpr/user.h>

namespace {

// Names the text attached to the owner widget: take_remote writes it and the paste callback there
// reads it.
constexpr char const* text_key = "vantorel-rdp-clipboard-text";

template <auto Free>
struct Freer {
    void operator()(auto* p) const { Free(p); }
};
using GText = std::unique_ptr<gchar, Freer<g_free>>;
using GUtf16 = std::unique_ptr<gunichar2, Freer<g_free>>;

// Drops a CR only when an LF follows directly: "a\r\nb" becomes "a\nb", while a lone CR or one at
// the very end stays.
std::string without_carriage_returns(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out.push_back(text[i]);
    }
    return out;
}

// An empty list is sent too when there is no text, so the server stops offering what an earlier
// list announced.
void send_format_list(CliprdrClientContext& context, bool has_text)
{
    CLIPRDR_FORMAT format { CF_UNICODETEXT, nullptr };
    CLIPRDR_FORMAT_LIST list {};
    list.msgType = CB_FORMAT_LIST;
    list.numFormats = has_text ? 1 : 0;
    list.formats = has_text ? &format : nullptr;
    context.ClientFormatList(&context, &list);
}

// Works only on a context that attach has filled, since custom is read without a check.
RdpClipboard& clipboard_of(CliprdrClientContext* context)
{
    return *static_cast<RdpClipboard*>(context->custom);
}

} // namespace

// "a\nb" first becomes "a\r\nb", then four units and a NUL: 61 00 0D 00 0A 00 62 00 00 00, ten
// bytes.
std::vector<std::uint8_t> clipboard_text_to_remote(std::string_view text)
{
    std::string lines;
    lines.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Looks back in the source text, so a line end that is already CR LF gets no second CR.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            lines.push_back('\r');
        lines.push_back(text[i]);
    }
    glong units = 0;
    // The conversion gives null on invalid UTF-8; units is then set to 0 and the result is the
    // closing NUL alone.
    GUtf16 wide(g_utf8_to_utf16(lines.data(), static_cast<glong>(lines.size()), nullptr, &units, nullptr));
    std::vector<std::uint8_t> out;
    if (!wide)
        units = 0;
    out.reserve(static_cast<std::size_t>(units + 1) * 2);
    for (glong i = 0; i < units; ++i) {
        // Low byte first by arithmetic, so the result is little-endian whatever the host's byte
        // order.
        out.push_back(static_cast<std::uint8_t>(wide.get()[i] & 0xFF));
        out.push_back(static_cast<std::uint8_t>(wide.get()[i] >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

// An empty string is a valid result and does replace the desktop's clipboard; nullopt means an
// unknown format or a failed conversion, and the caller then changes nothing.
std::optional<std::string> clipboard_text_from_remote(
    std::span<std::uint8_t const> data, std::uint32_t format)
{
    if (format == CF_UNICODETEXT) {
        std::vector<gunichar2> units;
        // The bound i + 1 leaves out an odd last byte: five bytes give two units.
        for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
            auto const unit = static_cast<gunichar2>(data[i] | (data[i + 1] << 8));
            if (unit == 0)
                break;
            units.push_back(unit);
        }
        // data() of an empty vector may be null, so empty text is answered without a conversion.
        if (units.empty())
            return std::string();
        GText text(
            g_utf16_to_utf8(units.data(), static_cast<glong>(units.size()), nullptr, nullptr, nullptr));
        if (!text)
            return std::nullopt;
        return without_carriage_returns(text.get());
    }
    if (format == CF_TEXT) {
        // The size bounds the search as well as the NUL, because the data may come without a
        // terminator.
        std::size_t length = 0;
        while (length < data.size() && data[length] != 0)
            ++length;
        // The bytes are read as Windows-1252, so 0x80 becomes the euro sign.
        GText text(g_convert(reinterpret_cast<char const*>(data.data()), static_cast<gssize>(length), "UTF-8",
            "WINDOWS-1252", nullptr, nullptr, nullptr));
        if (!text)
            return std::nullopt;
        return without_carriage_returns(text.get());
    }
    return std::nullopt;
}

RdpClipboard::RdpClipboard(Send send, Post post_ui)
    : m_send(std::move(send))
    , m_post_ui(std::move(post_ui))
{
}

void RdpClipboard::watch(GtkWidget* owner)
{
    // Drops an earlier signal handler first, so that a repeated watch does not read each change
    // twice.
    unwatch();
    m_owner = owner;
    m_clipboard = gtk_clipboard_get_for_display(gtk_widget_get_display(owner), GDK_SELECTION_CLIPBOARD);
    m_handler = g_signal_connect(m_clipboard, "owner-change",
        G_CALLBACK(
            +[](GtkClipboard*, GdkEvent*, gpointer self) { static_cast<RdpClipboard*>(self)->read_local(); }),
        this);
    // The signal reports later changes only; text already on the clipboard has to be read here.
    read_local();
}

// May be called twice. Clearing the pointers also makes a take_remote that was posted earlier
// return without effect.
void RdpClipboard::unwatch()
{
    if (!m_clipboard)
        return;
    g_signal_handler_disconnect(m_clipboard, m_handler);
    m_clipboard = nullptr;
    m_owner = nullptr;
    m_handler = 0;
}

// The desktop's text, read whenever another program (or another session) takes the clipboard.
void RdpClipboard::read_local()
{
    // When the session's widget is the owner, the text came from the server; reading it would
    // offer it straight back.
    if (!m_clipboard || gtk_clipboard_get_owner(m_clipboard) == G_OBJECT(m_owner))
        return;
    // The answer may come after this object is gone, so the request carries a heap-allocated weak
    // pointer, which the callback takes over and deletes.
    gtk_clipboard_request_text(
        m_clipboard,
        [](GtkClipboard*, gchar const* text, gpointer data) {
            std::unique_ptr<std::weak_ptr<RdpClipboard>> weak(
                static_cast<std::weak_ptr<RdpClipboard>*>(data));
            auto self = weak->lock();
            if (!self)
                return;
            {
                std::scoped_lock lock(self->m_mutex);
                self->m_local_text = text ? std::optional<std::string>(text) : std::nullopt;
            }
            // Called after the lock is released, because offer_local takes the same non-recursive
            // mutex.
            self->offer_local();
        },
        new std::weak_ptr<RdpClipboard>(weak_from_this()));
}

// Tells the server what the desktop's clipboard holds, once its monitor is ready.
void RdpClipboard::offer_local()
{
    bool has_text = false;
    {
        std::scoped_lock lock(m_mutex);
        // An offer before the monitor is ready is dropped here; on_monitor_ready calls again and
        // makes up for it.
        if (!m_ready)
            return;
        has_text = m_local_text.has_value();
    }
    m_send([has_text](CliprdrClientContext& context) { send_format_list(context, has_text); });
}

// UI thread: the remote side's text becomes the desktop's clipboard, owned by the session's widget.
void RdpClipboard::take_remote(std::string text)
{
    if (!m_clipboard || !m_owner)
        return;
    // The widget owns this copy, and setting a new one frees the old. A paste therefore needs the
    // widget only, not this object.
    g_object_set_data_full(G_OBJECT(m_owner), text_key, g_strdup(text.c_str()), g_free);
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(list, 0);
    int count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    // Nothing is handed over yet: GTK calls the first function when a program pastes, the second
    // when the ownership ends.
    gtk_clipboard_set_with_owner(
        m_clipboard, targets, static_cast<guint>(count),
        [](GtkClipboard*, GtkSelectionData* selection, guint, gpointer owner) {
            auto const* stored = static_cast<gchar const*>(g_object_get_data(G_OBJECT(owner), text_key));
            if (stored)
                gtk_selection_data_set_text(selection, stored, -1);
        },
        [](GtkClipboard*, gpointer) {}, G_OBJECT(m_owner));
    gtk_target_table_free(targets, count);
    gtk_target_list_unref(list);
}

void RdpClipboard::attach(CliprdrClientContext& context)
{
    // The callbacks receive just the context, so custom is their way back to this object through
    // clipboard_of.
    context.custom = this;
    context.MonitorReady = on_monitor_ready;
    context.ServerCapabilities = on_capabilities;
    context.ServerFormatList = on_format_list;
    context.ServerFormatListResponse = on_format_list_response;
    context.ServerFormatDataRequest = on_data_request;
    context.ServerFormatDataResponse = on_data_response;
}

void RdpClipboard::detach()
{
    // Silences offer_local until the next monitor-ready. m_local_text stays, so a new channel is
    // offered the current text.
    std::scoped_lock lock(m_mutex);
    m_ready = false;
}

UINT RdpClipboard::on_monitor_ready(CliprdrClientContext* context, CLIPRDR_MONITOR_READY const*)
{
    auto& self = clipboard_of(context);
    // Queued before m_ready is set: until then offer_local sends nothing, so no format list can
    // get ahead of the capabilities.
    self.m_send([](CliprdrClientContext& channel) {
        CLIPRDR_GENERAL_CAPABILITY_SET general {};
        general.capabilitySetType = CB_CAPSTYPE_GENERAL;
        general.capabilitySetLength = CB_CAPSTYPE_GENERAL_LEN;
        general.version = CB_CAPS_VERSION_2;
        general.generalFlags = CB_USE_LONG_FORMAT_NAMES;
        CLIPRDR_CAPABILITIES capabilities {};
        capabilities.cCapabilitiesSets = 1;
        capabilities.capabilitySets = reinterpret_cast<CLIPRDR_CAPABILITY_SET*>(&general);
        channel.ClientCapabilities(&channel, &capabilities);
    });
    {
        std::scoped_lock lock(self.m_mutex);
        self.m_ready = true;
    }
    self.offer_local();
    return CHANNEL_RC_OK;
}

UINT RdpClipboard::on_capabilities(CliprdrClientContext*, CLIPRDR_CAPABILITIES const*)
{
    return CHANNEL_RC_OK;
}

// The server took its clipboard: its text is fetched at once, since GTK hands data out synchronously.
UINT RdpClipboard::on_format_list(CliprdrClientContext* context, CLIPRDR_FORMAT_LIST const* list)
{
    auto& self = clipboard_of(context);
    std::uint32_t wanted = 0;
    // Unicode wins in whatever order the formats come: CF_TEXT then CF_UNICODETEXT gives
    // CF_UNICODETEXT, CF_TEXT alone gives CF_TEXT, neither leaves 0.
    for (UINT32 i = 0; i < list->numFormats; ++i) {
        if (list->formats[i].formatId == CF_UNICODETEXT)
            wanted = CF_UNICODETEXT;
        else if (list->formats[i].formatId == CF_TEXT && wanted == 0)
            wanted = CF_TEXT;
    }
    {
        std::scoped_lock lock(self.m_mutex);
        // Kept for on_data_response, which needs the format to decode the bytes.
        self.m_requested = wanted;
    }
    // Acknowledgement and request share one queued job, so they go out in this order with nothing
    // between them. The list is acknowledged even when it has no text.
    self.m_send([wanted](CliprdrClientContext& channel) {
        CLIPRDR_FORMAT_LIST_RESPONSE response {};
        response.msgType = CB_FORMAT_LIST_RESPONSE;
        response.msgFlags = CB_RESPONSE_OK;
        channel.ClientFormatListResponse(&channel, &response);
        if (wanted == 0)
            return;
        CLIPRDR_FORMAT_DATA_REQUEST request {};
        request.msgType = CB_FORMAT_DATA_REQUEST;
        request.requestedFormatId = wanted;
        channel.ClientFormatDataRequest(&channel, &request);
    });
    return CHANNEL_RC_OK;
}

UINT RdpClipboard::on_format_list_response(CliprdrClientContext*, CLIPRDR_FORMAT_LIST_RESPONSE const*)
{
    return CHANNEL_RC_OK;
}

UINT RdpClipboard::on_data_request(CliprdrClientContext* context, CLIPRDR_FORMAT_DATA_REQUEST const* request)
{
    auto& self = clipboard_of(context);
    std::optional<std::vector<std::uint8_t>> data;
    {
        std::scoped_lock lock(self.m_mutex);
        // Unicode text is the one format ever offered; a request for another, or with no local
        // text, is answered as failed.
        if (request->requestedFormatId == CF_UNICODETEXT && self.m_local_text)
            data = clipboard_text_to_remote(*self.m_local_text);
    }
    // The job owns the bytes, since the worker runs it after this callback has returned.
    self.m_send([data = std::move(data)](CliprdrClientContext& channel) {
        CLIPRDR_FORMAT_DATA_RESPONSE response {};
        response.msgType = CB_FORMAT_DATA_RESPONSE;
        response.msgFlags = data ? CB_RESPONSE_OK : CB_RESPONSE_FAIL;
        response.dataLen = data ? static_cast<UINT32>(data->size()) : 0;
        response.requestedFormatData = data ? data->data() : nullptr;
        channel.ClientFormatDataResponse(&channel, &response);
    });
    return CHANNEL_RC_OK;
}

UINT RdpClipboard::on_data_response(
    CliprdrClientContext* context, CLIPRDR_FORMAT_DATA_RESPONSE const* response)
{
    auto& self = clipboard_of(context);
    if (!(response->msgFlags & CB_RESPONSE_OK) || !response->requestedFormatData)
        return CHANNEL_RC_OK;
    std::uint32_t format = 0;
    {
        std::scoped_lock lock(self.m_mutex);
        format = self.m_requested;
    }
    // Decoded before posting, so the UI job holds its own string and no pointer into the response.
    auto text = clipboard_text_from_remote(
        std::span<std::uint8_t const>(response->requestedFormatData, response->dataLen), format);
    if (!text)
        return CHANNEL_RC_OK;
    // Held weakly, as the session may end before the UI thread gets to the job.
    self.m_post_ui([weak = self.weak_from_this(), text = std::move(*text)]() mutable {
        if (auto target = weak.lock())
            target->take_remote(std::move(text));
    });
    return CHANNEL_RC_OK;
}
