#pragma once

#include "shell/assets/asset_table.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct AssetResponse {
    int status;
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
};

// Answers one request of a window to the app origin from the table. Unknown paths fall back to
// "/index.html"; HTML pages get the policy header with fresh nonces for the shell's placeholders.
AssetResponse serve_asset(
    AssetTable const& table, std::string_view policy, std::string_view uri, std::string_view window_origin);

// The placeholders a page may carry where the shell puts a per-load nonce.
inline constexpr std::string_view script_nonce_placeholder = "__VANTOREL_SCRIPT_NONCE__";
inline constexpr std::string_view style_nonce_placeholder = "__VANTOREL_STYLE_NONCE__";
