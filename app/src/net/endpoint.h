#pragma once

#include "commands/command_error.h"
#include "records/records.h"

#include <cstdint>
#include <expected>
#include <string>

struct Endpoint {
    std::string host;
    std::uint16_t port = 0;
};

// Where a session of the given kind dials a connection: its host without surrounding white space, its
// own port, else its protocol's default, else the kind's (a serial or web connection named as a jump
// host). A blank host is "Für diese Verbindung ist kein Host eingetragen.".
std::expected<Endpoint, CommandError> connection_endpoint(Connection const& connection, Protocol kind);
