#pragma once

#include <sys/socket.h>
#include <unistd.h>

// A connected pair of local stream sockets, both closed with the fixture; -1 each when the pair could
// not be made.
struct SocketPair {
    int ours = -1;
    int peer = -1;
    SocketPair()
    {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
            ours = fds[0];
            peer = fds[1];
        }
    }
    SocketPair(SocketPair const&) = delete;
    SocketPair& operator=(SocketPair const&) = delete;
    ~SocketPair()
    {
        close(ours);
        close(peer);
    }
};
