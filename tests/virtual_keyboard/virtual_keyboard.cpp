// Types on the Wayland compositor of $WAYLAND_DISPLAY through a virtual keyboard with the US keymap,
// so clients get evdev keycodes as from a real keyboard. Prints "ready" once the keymap is in, then
// reads lines from standard input: "press KEYSYM", "release KEYSYM" or "type TEXT" (letters), and
// prints "ok" once the compositor has taken each, or "unknown KEYSYM". Ends when its input closes.
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The protocol's two interfaces as wayland-scanner would make them from virtual-keyboard-unstable-v1.
extern wl_interface const keyboard_interface;
// One entry per letter of the signature "on": the seat object, then the new keyboard's id.
wl_interface const* create_types[] = { &wl_seat_interface, &keyboard_interface };
wl_message const manager_requests[] = { { "create_virtual_keyboard", "on", create_types } };
wl_interface const manager_interface
    = { "zwp_virtual_keyboard_manager_v1", 1, 1, manager_requests, 0, nullptr };
// Plain numbers and file descriptors have no interface. Four nulls cover the longest signature,
// "uuuu", and the shorter ones use the first of them.
wl_interface const* no_types[] = { nullptr, nullptr, nullptr, nullptr };
// A request's position is its opcode on the wire, so the order must follow the protocol. In the
// signatures u is an unsigned number and h a file descriptor.
wl_message const keyboard_requests[] = {
    { "keymap", "uhu", no_types },
    { "key", "uuu", no_types },
    { "modifiers", "uuuu", no_types },
    { "destroy", "", no_types },
};
// The 4 must equal the number of entries in keyboard_requests; the 0 says that the interface has
// no events.
wl_interface const keyboard_interface = { "zwp_virtual_keyboard_v1", 1, 4, keyboard_requests, 0, nullptr };
// Indexes into keyboard_requests, so both must change together.
enum : std::uint32_t { request_keymap, request_key, request_modifiers };

// Filled by on_global during the first roundtrip; a member still null after it was not announced
// by the compositor.
struct Globals {
    wl_seat* seat = nullptr;
    wl_proxy* manager = nullptr;
};

void on_global(void* data, wl_registry* registry, std::uint32_t name, char const* interface, std::uint32_t)
{
    auto& globals = *static_cast<Globals*>(data);
    // With several seats the first one announced is kept.
    if (!std::strcmp(interface, wl_seat_interface.name) && !globals.seat)
        globals.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    if (!std::strcmp(interface, manager_interface.name))
        globals.manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &manager_interface, 1));
}

void on_global_remove(void*, wl_registry*, std::uint32_t)
{
}

wl_registry_listener const registry_listener = { on_global, on_global_remove };

std::uint32_t now_ms()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // 12 s and 345000000 ns give 12345. The cast wraps after about 49 days of uptime, which is
    // harmless for a timestamp without a fixed base.
    return static_cast<std::uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

// The first keycode whose first level is the keysym.
xkb_keycode_t keycode_of(xkb_keymap* keymap, xkb_keysym_t keysym)
{
    // The highest keycode is itself valid, so the loop includes it.
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap);
         ++code) {
        xkb_keysym_t const* syms = nullptr;
        // Layout 0, level 0 is the key without Shift. A capital letter is therefore not found; a
        // caller gets one by sending "press Shift_L" and then typing the small letter.
        int const count = xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &syms);
        for (int i = 0; i < count; ++i)
            if (syms[i] == keysym)
                return code;
    }
    return XKB_KEYCODE_INVALID;
}

} // namespace

int main()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::puts("no display");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &globals);
    // Globals arrive as events, so the members are filled only after this roundtrip.
    wl_display_roundtrip(display);
    if (!globals.seat || !globals.manager) {
        std::puts("no virtual keyboard");
        return 1;
    }
    // Opcode 0 is create_virtual_keyboard. The null stands in the place of the new id, which
    // libwayland fills in.
    auto* keyboard
        = wl_proxy_marshal_constructor(globals.manager, 0, &keyboard_interface, globals.seat, nullptr);

    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_rule_names const names { "evdev", "pc105", "us", "", "" };
    // The same keymap serves the lookups and is sent to the compositor, so both sides agree on the
    // keycodes.
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_state* state = xkb_state_new(keymap);
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    // The terminating zero is part of the size, as the keymap is handed over as a C string.
    std::size_t const size = std::strlen(text) + 1;
    int const fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text, size) != static_cast<ssize_t>(size)) {
        std::puts("no keymap");
        return 1;
    }
    wl_proxy_marshal(
        keyboard, request_keymap, XKB_KEYMAP_FORMAT_TEXT_V1, fd, static_cast<std::uint32_t>(size));
    // libwayland duplicates the descriptor while marshalling, so this one may be closed before the
    // request is sent.
    close(fd);
    std::free(text);
    // Waits until the compositor has handled the keymap, so that "ready" is true when printed.
    wl_display_roundtrip(display);
    std::puts("ready");
    std::fflush(stdout);

    // The virtual keyboard's keys do not move the compositor's modifiers: they are sent as the
    // keymap's own state has them after each key.
    auto const send = [&](xkb_keycode_t code, bool down) {
        // XKB keycodes are the evdev codes plus 8: the A key is 38 here and goes out as 30.
        wl_proxy_marshal(keyboard, request_key, now_ms(), code - 8, down ? 1u : 0u);
        // The state is updated before the modifiers are read, so pressing Shift already reports
        // Shift as held for the next key.
        xkb_state_update_key(state, code, down ? XKB_KEY_DOWN : XKB_KEY_UP);
        wl_proxy_marshal(keyboard, request_modifiers,
            xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
            xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
            xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
            xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
    };
    std::string line;
    while (std::getline(std::cin, line)) {
        auto const space = line.find(' ');
        // Without a space the whole line is the verb and the argument is empty.
        std::string const verb = line.substr(0, space);
        std::string const argument = space == std::string::npos ? "" : line.substr(space + 1);
        bool known = true;
        if (verb == "type") {
            for (char c : argument) {
                // Each byte is looked up on its own, so a letter of several UTF-8 bytes is not
                // recognised. The cast keeps bytes above 127 from turning negative.
                xkb_keycode_t const code
                    = keycode_of(keymap, xkb_utf32_to_keysym(static_cast<unsigned char>(c)));
                // A missing letter does not stop the rest: "type aBc" types a and c, then answers
                // "unknown aBc".
                known = known && code != XKB_KEYCODE_INVALID;
                if (code != XKB_KEYCODE_INVALID) {
                    send(code, true);
                    send(code, false);
                }
            }
        } else {
            xkb_keycode_t const code
                = keycode_of(keymap, xkb_keysym_from_name(argument.c_str(), XKB_KEYSYM_NO_FLAGS));
            // A valid key with any other verb is also answered with "unknown".
            known = code != XKB_KEYCODE_INVALID && (verb == "press" || verb == "release");
            if (known)
                send(code, verb == "press");
        }
        // The answer must not go out before the compositor has handled the keys, since the reader
        // takes "ok" as the sign to go on.
        wl_display_roundtrip(display);
        std::puts(known ? "ok" : ("unknown " + argument).c_str());
        // Output to a pipe is buffered in blocks, so without the flush the reader would wait for
        // an answer that stays here.
        std::fflush(stdout);
    }
    return 0;
}
