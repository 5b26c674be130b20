#pragma once

#include "commands/host.h"
#include "handle/unique_fd.h"
#include "web_extension/extension_protocol.h"

#include <cstdint>
#include <mutex>
#include <vector>

// Writes one channel's messages, framed, into the write end of a pipe whose read end the page's web
// process reads. Session or writer thread. `send` waits for a full pipe until the page has read;
// `offer` queues what does not fit, for `flush` to write later.
class PipeChannelWriter final : public ChannelWriter {
public:
    explicit PipeChannelWriter(UniqueFd write_end);

    Result<void> send(std::span<std::uint8_t const> message) override;
    Result<bool> offer(std::span<std::uint8_t const> message) override;
    Result<bool> flush() override;
    int flush_fd() const override { return m_fd.get(); }
    void end() override;

private:
    // Writes head and body; with `wait` false it stops at a full pipe and returns what is left.
    Result<std::size_t> write_parts(
        std::span<std::uint8_t const> head, std::span<std::uint8_t const> body, bool wait);
    Result<bool> write_queued(bool wait);
    Result<void> check_open(std::size_t size) const;

    std::mutex m_mutex;
    // Closed without an end mark when the writer goes: the page sees the stream close, which ends the
    // channel all the same.
    UniqueFd m_fd;
    std::uint32_t m_index = 0;
    // Framed bytes a full pipe did not take, from m_queued_from on.
    std::vector<std::uint8_t> m_queued;
    std::size_t m_queued_from = 0;
};
