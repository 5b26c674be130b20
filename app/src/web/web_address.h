#pragma once

#include "commands/command_error.h"
#include "url/url.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

// The text trimmed, "http://" put in front unless it holds "://", parsed as a URL; a failure is
// "Ungültige Adresse: {}" with the trimmed text.
std::expected<Url, CommandError> normalize_web_url(std::string_view text);

// The page address of a connection: its host normalised, its port (when it has one) set.
std::expected<Url, CommandError> web_page_address(std::string_view host, std::optional<std::uint16_t> port);

// "web-" and the ASCII letters and digits of the session id.
std::string web_view_label(std::string_view session_id);
