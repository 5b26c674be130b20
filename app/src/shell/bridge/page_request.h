#pragma once

#include "commands/command_call.h"
#include "commands/json_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The largest message the page may post: well above the largest arguments a view sends (a pasted
// text, a clipboard), far below what could strain the process.
inline constexpr std::size_t max_page_message_bytes = 16 * 1024 * 1024;

// One keyed request of the page, taken apart.
struct PageRequest {
    std::uint64_t id;
    std::string cmd;
    CommandPayload payload;
    // Keys given twice inside the payload; paths relative to it.
    std::vector<DuplicateKey> duplicates;
};

// Takes the page's message text apart, or drops it (none): over max_page_message_bytes, not opening
// with this process's key, not JSON within the nesting bound, or without a whole-number id and a
// command text. The key is checked before anything is parsed, so a page without it costs nothing.
// Strings of the parsed message other than the payload are wiped.
std::optional<PageRequest> take_page_request(std::string_view text, std::string_view key);
