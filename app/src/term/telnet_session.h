#pragma once

#include "commands/host.h"
#include "term/term_input.h"

#include <cstdint>
#include <memory>
#include <string>

class App;

// Connects and runs one Telnet session to its end on a thread of its own, which owns the socket.
void start_telnet(App& app, std::string session_id, std::string host, std::uint16_t port, std::uint32_t cols,
    std::uint32_t rows, TermInputReceiver input, std::unique_ptr<ChannelWriter> on_data);
