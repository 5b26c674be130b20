#pragma once

#include "secure/secret_string.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The Remote Desktop control as the session code drives it: typed property gets and puts by name on
// the control and on its settings objects, methods by name, events and the native window. Members a
// control does not know fail with rdp_error::unknown_name, as an automation call would.

namespace rdp_error {
inline constexpr std::int32_t unknown_name = static_cast<std::int32_t>(0x80020006); // DISP_E_UNKNOWNNAME
inline constexpr std::int32_t type_mismatch = static_cast<std::int32_t>(0x80028CA0); // TYPE_E_TYPEMISMATCH
inline constexpr std::int32_t bad_type = static_cast<std::int32_t>(0x80020005); // DISP_E_TYPEMISMATCH
inline constexpr std::int32_t failed = static_cast<std::int32_t>(0x80004005); // E_FAIL
inline constexpr std::int32_t unexpected = static_cast<std::int32_t>(0x8000FFFF); // E_UNEXPECTED
} // namespace rdp_error

// The dispatch ids of the control's events.
namespace rdp_event {
inline constexpr std::int32_t connecting = 1;
inline constexpr std::int32_t connected = 2;
inline constexpr std::int32_t login_complete = 3;
// Its argument is the disconnect reason.
inline constexpr std::int32_t disconnected = 4;
inline constexpr std::int32_t request_fullscreen = 8;
inline constexpr std::int32_t leave_fullscreen = 9;
inline constexpr std::int32_t fatal_error = 10;
inline constexpr std::int32_t confirm_close = 15;
inline constexpr std::int32_t logon_error = 22;
// The control gives the keyboard focus back.
inline constexpr std::int32_t focus_released = 23;
} // namespace rdp_event

// Disconnect reasons: the argument of rdp_event::disconnected.
namespace rdp_disconnect {
inline constexpr std::int32_t local = 1; // this side's Disconnect, or a connect given up
inline constexpr std::int32_t remote_by_user = 2; // a log-off or disconnect on the server
inline constexpr std::int32_t by_server = 3;
inline constexpr std::int32_t ended_by_server = 2824;
inline constexpr std::int32_t timed_out = 264;
inline constexpr std::int32_t connect_failed = 516;
inline constexpr std::int32_t host_not_found = 520;
inline constexpr std::int32_t logon_failed = 2055;
inline constexpr std::int32_t connection_lost = 2308;
inline constexpr std::int32_t password_must_change = 4615;

// The ends nobody caused by a fault: there is no error to read or show for them.
constexpr bool is_plain_end(std::int32_t reason)
{
    return reason == local || reason == remote_by_user || reason == by_server;
}
} // namespace rdp_disconnect

// A failed member call: an HRESULT and the error object's description ("" when it has none).
struct RdpError {
    std::int32_t hresult = rdp_error::failed;
    std::string description;
};

template <typename T>
using RdpResult = std::expected<T, RdpError>;

class RdpObject;

// A member value. Texts that carry a secret travel as SecretString.
using RdpValue = std::variant<std::monostate, std::int32_t, std::uint32_t, bool, std::string, SecretString,
    std::shared_ptr<RdpObject>>;

// Call arguments in natural order (a braced list would copy, and a secret cannot be copied).
template <typename... Values>
std::vector<RdpValue> rdp_arguments(Values&&... values)
{
    std::vector<RdpValue> arguments;
    arguments.reserve(sizeof...(Values));
    (arguments.emplace_back(std::forward<Values>(values)), ...);
    return arguments;
}

// The value as a signed 32-bit integer when it converts (integers in range, booleans as -1 and 0,
// decimal texts); none otherwise.
std::optional<std::int32_t> rdp_value_to_int32(RdpValue const& value);
// The value as text (numbers in decimal); none for an empty value or an object.
std::optional<std::string> rdp_value_to_text(RdpValue const& value);
// A copy of the value; a secret is copied into a wiped buffer of its own, an object is shared.
RdpValue rdp_value_copy(RdpValue const& value);

// One automation object: the control itself or one of its settings objects. UI thread.
class RdpObject {
public:
    virtual ~RdpObject() = default;

    virtual RdpResult<RdpValue> get(std::string_view name) = 0;
    virtual RdpResult<void> put(std::string_view name, RdpValue value) = 0;
    // Arguments in natural order.
    virtual RdpResult<RdpValue> call(std::string_view name, std::vector<RdpValue> arguments) = 0;
};

// One control event: its dispatch id, its first argument when that is an integer, and for the close
// confirmation the flag the handler sets to allow it.
struct RdpControlEvent {
    std::int32_t dispid = 0;
    std::optional<std::int32_t> argument;
    bool* allow_close = nullptr;
};

// A rectangle of the native window in device pixels.
struct RdpRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(RdpRect const&) const = default;
};

// The control with its native window. Created, used and released on the UI thread; events reach the
// handler on the UI thread, also from inside a call such as "Connect" or "Disconnect".
class RdpControl : public RdpObject {
public:
    using EventHandler = std::function<void(RdpControlEvent&)>;

    // The non-scriptable settings of the control by interface name, or null when it has none.
    virtual std::shared_ptr<RdpObject> query_interface(std::string_view name) = 0;

    // Hooks the event handler; fails when the control cannot deliver events. unadvise drops it, but
    // events already on their way to the UI thread still reach the handler afterwards.
    virtual RdpResult<void> advise(EventHandler handler) = 0;
    virtual void unadvise() = 0;

    // The native window: placed in device pixels relative to the calling window's client area.
    virtual void place(RdpRect rect) = 0;
    virtual void show(bool visible) = 0;
    // Top of the stacking order and a full redraw.
    virtual void raise() = 0;
    virtual void focus() = 0;
    // The client size of the window in device pixels.
    virtual RdpRect client_rect() = 0;
    // Holes (relative to the window) through which what lies under it stays visible and takes input;
    // an empty list removes them.
    virtual void set_cutouts(std::vector<RdpRect> const& holes) = 0;
    // Destroys the native window; the control stays until released.
    virtual void destroy_window() = 0;
};
