#include "harness/stdout_host.h"

#include "gobject/gobject_ptr.h"
#include "secure/secret_string.h"

#include <fmt/format.h>
#include <glib.h>
#include <nlohmann/json.hpp>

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

StdoutHost::StdoutHost(std::FILE* out)
    : m_out(out)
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
        write_line(fmt::format(R"({{"id":{},"ok":true,"value":{}}})", id_json, reply.json_text()));
        return;
    }
    write_line(fmt::format(R"({{"id":{},"ok":false,"error":{}}})", id_json,
        reply.error().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

void StdoutHost::write_line(std::string line)
{
    line += '\n';
    {
        std::scoped_lock lock(m_mutex);
        std::fwrite(line.data(), 1, line.size(), m_out);
        std::fflush(m_out);
    }
    // A reply line may carry a revealed secret.
    wipe_string(line);
}
