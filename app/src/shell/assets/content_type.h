#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The content type of served bytes: by signature first (not for ".svg"), else by the request path's
// extension; unknown extensions count as HTML.
std::string asset_content_type(std::span<std::uint8_t const> bytes, std::string_view request_path);
