#pragma once

#include "commands/arg_request.h"
#include "commands/host.h"
#include "reader/reader_error.h"
#include "reader/struct_reader.h"
#include "state/login_override.h"

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

class App;

// A rectangle in the client area of the calling window, in logical pixels.
struct Bounds {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(Bounds const&) const = default;
};

// An object with x, y, width, height (any order, other keys ignored) or an array of the four numbers.
ReadResult<Bounds> read_bounds(nlohmann::json const& value, RepeatedKeys repeated_keys = {});
ArgResult<Bounds> read_bounds_arg(ArgRequest const& request);

// None for a payload that is not an object, an absent key or null.
ArgResult<std::optional<LoginOverride>> read_login_arg(ArgRequest const& request);

// The id of "__CHANNEL__:<decimal u32>" (a leading "+" allowed), or none.
std::optional<std::uint32_t> parse_channel_id(std::string_view text);
// The byte channel of the calling web view that the value names.
ArgResult<std::unique_ptr<ChannelWriter>> read_channel_arg(ArgRequest const& request, App& app);

// The window whose own web view made the call; fails for a child web view.
ArgResult<std::shared_ptr<HostWindow>> webview_window_arg(CommandCall const& call, App& app);
