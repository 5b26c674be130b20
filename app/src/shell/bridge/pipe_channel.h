#pragma once

#include "commands/host.h"

#include <cstdint>
#include <mutex>

// Framing of a byte channel's stream: each message is its length (little-endian u32) and its bytes;
// the end mark is the length 0xffffffff followed by the index after the last message.
inline constexpr std::uint32_t channel_end_mark = 0xffffffffu;

// Writes one channel's messages into the write end of a pipe whose read end the page streams. Session
// or writer thread; a full pipe blocks the writer until the page has read.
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
