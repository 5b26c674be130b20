#pragma once

#include "commands/host.h"
#include "secure/secret_string.h"
#include "vnc/vnc_command.h"

#include <cstdint>
#include <memory>
#include <string>

class App;

struct VncSessionStart {
    std::string host;
    std::uint16_t port = 0;
    SecretString password;
    std::string session_id;
    VncCommandReceiver commands;
    std::unique_ptr<ChannelWriter> on_frame;
    bool view_only = false;
};

// Runs one RFB session to its end on a thread of its own, the only one that touches its client.
void start_vnc_session(App& app, VncSessionStart start);
