#pragma once

#include "commands/command_call.h"
#include "commands/host.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// The host of the test harness: every reply, event and channel message is one JSON line on standard
// output. Lines may come from any thread; a mutex keeps them whole. There are no windows.
class StdoutHost final : public Host {
public:
    explicit StdoutHost(std::FILE* out);

    void broadcast(std::string_view event, std::string_view payload_json) override;
    Result<std::unique_ptr<ChannelWriter>> open_channel(
        std::string_view view_label, std::uint32_t id) override;
    std::shared_ptr<HostWindow> calling_window(std::string_view view_label) override;

    // {"id":…,"ok":true,"value":…} or {"id":…,"ok":false,"error":…}; id is the request's id as JSON text.
    void write_reply(std::string_view id_json, CommandReply const& reply);

    void write_line(std::string line);

private:
    std::mutex m_mutex;
    std::FILE* m_out;
};
