#pragma once

#include "error/result.h"

#include <cstdint>
#include <map>
#include <mutex>

// Pairs the two halves of a byte channel, which arrive in either order: the command that writes it
// (open_channel, any thread) and the page's streaming request that reads it (UI thread). Whichever
// comes first makes the pipe; each takes its end once.
class ChannelRendezvous {
public:
    ChannelRendezvous() = default;
    ChannelRendezvous(ChannelRendezvous const&) = delete;
    ChannelRendezvous& operator=(ChannelRendezvous const&) = delete;
    ~ChannelRendezvous();

    // The write end for the command; the caller owns the descriptor.
    Result<int> take_writer(std::uint32_t id);
    // The read end for the page's request; the caller owns the descriptor.
    Result<int> take_reader(std::uint32_t id);
    // The page has gone (reload): ends nobody took are closed.
    void clear();

private:
    struct Ends {
        int read = -1;
        int write = -1;
        bool read_taken = false;
        bool write_taken = false;
    };

    Result<int> take(std::uint32_t id, bool reader);

    std::mutex m_mutex;
    std::map<std::uint32_t, Ends> m_pending;
};
