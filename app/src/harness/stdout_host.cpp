#include "harness/stdout_host.h"

#include "gobject/gobject_ptr.h"

#include <cerrno>
#include <fmt/format.h>
#include <glib.h>
#include <nlohmann/json.hpp>
#include <sys/uio.h>
#include <vector>

namespace {

// Session thread only, like every channel writer.
class StdoutChannelWriter final : public ChannelWriter {
public:
    StdoutChannelWriter(StdoutHost& host, std::uint32_t id)
        : m_host(host)
        , m_id(id)
    {
    }

    ~StdoutChannelWriter() override
    {
        if (!m_ended)
            end();
    }

    Result<void> send(std::span<std::uint8_t const> message) override
    {
        if (m_ended)
            return std::unexpected(CoreError::io("channel ended"));
        GChars data(g_base64_encode(message.data(), message.size()));
        m_host.write_line(
            fmt::format(R"({{"channel":{},"index":{},"data":"{}"}})", m_id, m_next_index++, data.get()));
        return {};
    }

    void end() override
    {
        if (m_ended)
            return;
        m_ended = true;
        m_host.write_line(fmt::format(R"({{"channel":{},"end":{}}})", m_id, m_next_index));
    }

private:
    StdoutHost& m_host;
    std::uint32_t m_id;
    std::uint64_t m_next_index = 0;
    bool m_ended = false;
};

} // namespace

StdoutHost::StdoutHost(int out_fd)
    : m_out_fd(out_fd)
{
}

void StdoutHost::broadcast(std::string_view event, std::string_view payload_json)
{
    write_line(fmt::format(R"({{"event":{},"payload":{}}})", nlohmann::json(event).dump(), payload_json));
}

Result<std::unique_ptr<ChannelWriter>> StdoutHost::open_channel(std::string_view, std::uint32_t id)
{
    return std::make_unique<StdoutChannelWriter>(*this, id);
}

std::shared_ptr<HostWindow> StdoutHost::calling_window(std::string_view)
{
    return nullptr;
}

void StdoutHost::write_reply(std::string_view id_json, CommandReply const& reply)
{
    if (reply.ok()) {
        // The reply text may carry a revealed secret: it is written from the reply itself, which wipes
        // it, never copied into a line.
        write_pieces({ R"({"id":)", id_json, R"(,"ok":true,"value":)", reply.json_text(), "}" });
        return;
    }
    write_line(fmt::format(R"({{"id":{},"ok":false,"error":{}}})", id_json,
        reply.error().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

void StdoutHost::write_line(std::string_view line)
{
    write_pieces({ line });
}

// Straight to the descriptor rather than through stdio, whose buffer would keep the last lines
// written (a revealed secret among them) until later output overwrites it.
void StdoutHost::write_pieces(std::initializer_list<std::string_view> pieces)
{
    std::vector<iovec> parts;
    parts.reserve(pieces.size() + 1);
    for (auto piece : pieces)
        parts.push_back({ const_cast<char*>(piece.data()), piece.size() });
    parts.push_back({ const_cast<char*>("\n"), 1 });
    std::scoped_lock lock(m_mutex);
    std::size_t first = 0;
    while (first < parts.size()) {
        ssize_t written = ::writev(m_out_fd, parts.data() + first, static_cast<int>(parts.size() - first));
        if (written < 0 && errno == EINTR)
            continue;
        // The reader has gone: nobody is left to read the rest.
        if (written < 0)
            return;
        for (; first < parts.size() && static_cast<std::size_t>(written) >= parts[first].iov_len; ++first)
            written -= static_cast<ssize_t>(parts[first].iov_len);
        if (first < parts.size()) {
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + written;
            parts[first].iov_len -= static_cast<std::size_t>(written);
        }
    }
}
