#pragma once

#include "commands/command_error.h"
#include "handle/unique_fd.h"

#include <cstdint>
#include <expected>
#include <string>

// A blocking TCP socket to host:port, name resolution included, within 15 seconds; the addresses of
// the name are tried in turn. Failures are the German texts "Zeitüberschreitung beim Verbinden mit
// {}:{}." and "{}:{} ist nicht erreichbar: {}". A descriptor that polls readable (cut_fd, -1 for none)
// ends the attempt at once with "Der Verbindungsaufbau wurde abgebrochen.". Any thread but the UI thread.
std::expected<UniqueFd, CommandError> open_tcp(std::string const& host, std::uint16_t port, int cut_fd = -1);
