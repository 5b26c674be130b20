#pragma once

#include "commands/command_call.h"

#include <expected>
#include <string>
#include <string_view>

// One request line of the harness: {"id":1,"cmd":"vault_status","args":{…}}.
struct RequestLine {
    // The id as compact JSON text, echoed in the reply.
    std::string id_json;
    std::string cmd;
    nlohmann::json args;
    std::vector<DuplicateKey> duplicates;
};

// Fails with a reason that never quotes the line, which may hold a password.
std::expected<RequestLine, std::string> parse_request_line(std::string_view line);
