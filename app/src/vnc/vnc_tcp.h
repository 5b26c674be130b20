#pragma once

#include "handle/unique_fd.h"

#include <cstdint>
#include <expected>
#include <string>

// A connected blocking TCP socket with TCP_NODELAY. Resolving and connecting share one deadline of
// 15 seconds; the failure is the user's text ("Zeitüberschreitung …", "… ist nicht erreichbar: …").
std::expected<UniqueFd, std::string> connect_tcp(std::string const& host, std::uint16_t port);
