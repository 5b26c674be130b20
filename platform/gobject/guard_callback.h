#pragma once

#include <exception>
#include <type_traits>
#include <utility>

// Runs the body of a GLib or GTK callback so that no exception of a library leaves into the C frames
// of the main loop (which would end the program through std::terminate). A body that throws is
// dropped: void callbacks do nothing more, others return `dropped`.
template <typename Body, typename Value = std::invoke_result_t<Body>>
Value guard_callback(Body&& body, Value dropped = Value()) noexcept requires(!std::is_void_v<Value>)
{
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return dropped;
    }
}

template <typename Body>
void guard_callback(Body&& body) noexcept requires std::is_void_v<std::invoke_result_t<Body>>
{
    try {
        std::forward<Body>(body)();
    } catch (...) {
    }
}
