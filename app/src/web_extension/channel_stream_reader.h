#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// Cuts the byte stream of one channel's pipe into its messages. Reads of the pipe start small, so a
// message's bytes go straight into the storage its target gives once its length is known: a large
// message is copied once, out of the pipe. Web process main loop; one reader per descriptor.
class ChannelStreamReader {
public:
    class Target {
    public:
        virtual ~Target() = default;
        // Storage for the next message, of exactly `length` bytes; any other size ends the stream.
        virtual std::span<std::uint8_t> begin_message(std::size_t length) = 0;
        // The message begun last is whole. False asks the reader to hold: it reads no more until called
        // again.
        virtual bool message_done() = 0;
        // The writer's end mark: `index` messages were sent in all.
        virtual void end_mark(std::uint32_t index) = 0;
    };

    enum class Status { Open, Held, Closed };

    explicit ChannelStreamReader(Target& target)
        : m_target(target)
    {
    }

    // Reads what the non-blocking descriptor holds now, about `budget` bytes at most. Held once the
    // target asked to hold (bytes already read still reach it, a few KiB at most). Closed once the
    // stream has ended (the writer closed it, reading failed, or a message found no storage); the
    // target has had every whole message and the end mark by then.
    Status read_available(int fd, std::size_t budget);

private:
    // Takes bytes of a header (length, or the end mark's index) or of the current message.
    void take(std::span<std::uint8_t const> bytes);
    void take_header_byte(std::uint8_t byte);
    void finish_message();

    static constexpr std::size_t staging_bytes = 4096;

    Target& m_target;
    std::array<std::uint8_t, staging_bytes> m_staging {};
    std::array<std::uint8_t, 4> m_header {};
    std::size_t m_header_filled = 0;
    bool m_end_index_next = false;
    bool m_in_message = false;
    std::span<std::uint8_t> m_message;
    std::size_t m_message_filled = 0;
    bool m_failed = false;
    bool m_held = false;
};
