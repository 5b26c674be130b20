#pragma once

#include "commands/command_error.h"
#include "commands/host.h"
#include "commands/shared_args.h"
#include "state/login_override.h"

#include <expected>
#include <optional>
#include <string>

class App;

// Resolves the connection, creates the control in the calling window at the bounds, sets its
// properties and tells it to connect; registers the host once "Connect" succeeded. Any earlier host
// under the same id is closed first. UI thread.
std::expected<void, CommandError> open_rdp_session(App& app, HostWindow& window, std::string session_id,
    std::string const& connection_id, Bounds bounds, std::optional<LoginOverride> login);
