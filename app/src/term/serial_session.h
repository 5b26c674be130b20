#pragma once

#include "commands/host.h"
#include "handle/unique_fd.h"
#include "term/term_input.h"

#include <expected>
#include <memory>
#include <string>

class App;

// Starts the reader (port to view) and the writer (input to port) of an open port; the port closes
// when both have ended. The failure is the text of a thread that could not start.
std::expected<void, std::string> start_serial_session(App& app, std::string const& session_id, UniqueFd port,
    UniqueFd clone, TermInputReceiver input, std::unique_ptr<ChannelWriter> on_data);
