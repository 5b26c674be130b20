#pragma once

#include "handle/unique_fd.h"
#include "net/wake_fd.h"
#include "ssh/ssh_connection.h"

#include <libssh/callbacks.h>

#include <atomic>
#include <memory>
#include <thread>

// Carries a target session's bytes through a direct-tcpip channel of the jump host: libssh 0.10 cannot
// run a session over a channel, so the target session gets one end of a socketpair and this hop's
// thread pumps the other end. The hop thread owns the jump host's session from the start on.
class JumpPump {
public:
    // pump_fd is the socketpair end the hop thread pumps.
    JumpPump(SshConnection jump, SshChannelHandle channel, UniqueFd pump_fd);
    JumpPump(JumpPump const&) = delete;
    JumpPump& operator=(JumpPump const&) = delete;
    ~JumpPump();

    // Asks the hop thread to send the jump host a disconnect; it ends after it.
    void disconnect();

private:
    void run();

    // Declared before the jump host's session, which counts into it until it is released.
    ssh_counter_struct m_socket_counter {};
    SshConnection m_jump;
    SshChannelHandle m_channel;
    UniqueFd m_fd;
    WakeFd m_wake;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_disconnect = false;
    std::thread m_thread;
};
