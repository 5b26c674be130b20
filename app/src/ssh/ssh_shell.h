#pragma once

#include "commands/host.h"
#include "state/session_target.h"
#include "term/term_input.h"

#include <cstdint>
#include <memory>
#include <string>

class App;

// Runs one interactive shell to its end on a thread of its own, which owns every libssh handle of it.
void start_ssh_shell(App& app, std::string session_id, ResolvedSession resolved, std::uint32_t cols,
    std::uint32_t rows, TermInputReceiver input, std::unique_ptr<ChannelWriter> on_data);
