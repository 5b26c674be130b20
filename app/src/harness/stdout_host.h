#pragma once

#include "commands/command_call.h"
#include "commands/host.h"

#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// The host of the test harness: every reply, event and channel message is one JSON line on the output
// descriptor. Lines may come from any thread; a mutex keeps them whole. There are no windows.
class StdoutHost final : public Host {
public:
    explicit StdoutHost(int out_fd);

    void broadcast(std::string_view event, std::string_view payload_json) override;
    Result<std::unique_ptr<ChannelWriter>> open_channel(
        std::string_view view_label, std::uint32_t id) override;
    std::shared_ptr<HostWindow> calling_window(std::string_view view_label) override;

    // {"id":…,"ok":true,"value":…} or {"id":…,"ok":false,"error":…}; id is the request's id as JSON text.
    void write_reply(std::string_view id_json, CommandReply const& reply);

    void write_line(std::string_view line);

private:
    // The pieces and a newline as one line, written from where they lie.
    void write_pieces(std::initializer_list<std::string_view> pieces);

    std::mutex m_mutex;
    int m_out_fd;
};
