#pragma once

#include "shell/assets/asset_table.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

struct Rgba {
    std::uint8_t red, green, blue, alpha;
};

// One window the shell creates at start-up.
struct WindowSpec {
    std::string_view label;
    std::string_view url;
    std::string_view title;
    int width, height;
    std::optional<std::array<int, 2>> min_size;
    bool resizable;
    bool focus_on_show;
    bool visible;
    bool decorations;
    bool transparent;
    bool always_on_top;
    bool skip_taskbar;
    std::optional<Rgba> background;
};

inline constexpr std::string_view product_name = "Olvande Corvantis";
inline constexpr std::string_view product_version = "1.1.6";
inline constexpr std::string_view application_id = "com.vantorel.app";
inline constexpr std::string_view app_origin = "app://localhost";

// The configured policy; serve_asset adds nonces and digests per page. Release builds serve only the
// embedded assets, so no development-server origin appears here. No frames: a sandboxed frame of the
// app page would still reach the page's message handler.
inline constexpr std::string_view content_security_policy
    = "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; "
      "font-src 'self' data:; connect-src 'self'; frame-src 'none'";

inline constexpr WindowSpec main_window_spec {
    .label = "main",
    .url = "index.html",
    .title = product_name,
    .width = 1360,
    .height = 860,
    .min_size = std::array { 900, 560 },
    .resizable = true,
    .focus_on_show = true,
    .visible = false,
    .decorations = false,
    .transparent = false,
    .always_on_top = false,
    .skip_taskbar = false,
    .background = Rgba { 12, 14, 18, 255 },
};

inline constexpr WindowSpec splash_window_spec {
    .label = "splash",
    .url = "splash.html",
    .title = product_name,
    .width = 760,
    .height = 460,
    .min_size = std::nullopt,
    .resizable = false,
    .focus_on_show = false,
    .visible = true,
    .decorations = false,
    .transparent = true,
    .always_on_top = true,
    .skip_taskbar = true,
    .background = std::nullopt,
};

// Everything the shell needs before the first window exists. Built once, read-only afterwards.
struct AppContext {
    AssetTable assets;
    // The default window icon as PNG bytes; empty when the assets carry none.
    std::vector<std::uint8_t> icon_png;
};

AppContext build_app_context(AssetTable assets);
