#pragma once

#include "commands/host.h"
#include "web_extension/extension_protocol.h"

#include <cstdint>
#include <mutex>

// Writes one channel's messages, framed, into the write end of a pipe whose read end the page's web
// process reads. Session or writer thread; a full pipe blocks the writer until the page has read.
class PipeChannelWriter final : public ChannelWriter {
public:
    explicit PipeChannelWriter(int write_fd);
    ~PipeChannelWriter() override;

    Result<void> send(std::span<std::uint8_t const> message) override;
    void end() override;

private:
    Result<void> write_all(std::span<std::uint8_t const> head, std::span<std::uint8_t const> body);

    std::mutex m_mutex;
    int m_fd;
    std::uint32_t m_index = 0;
};
