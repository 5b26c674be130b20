#pragma once

#include <cstdint>
#include <string_view>

// What the program and its web-process extension agree on. The extension lives in a folder of its own
// next to the executable, since WebKit loads every module of the folder it is given.
inline constexpr std::string_view web_extension_folder = "web-extensions";
inline constexpr std::string_view web_extension_module = "libvantorel-web-extension.so";

// The user message that hands a channel's read end to the page: one u32 parameter (the channel id)
// and one descriptor.
inline constexpr char const* channel_message_name = "vantorel.channel";

// The global through which the page script registers its channel sink with the key, once per page
// load; the extension removes it at the first call.
inline constexpr char const* channel_register_global = "__VANTOREL_CHANNELS__";

// Framing of a byte channel's stream: each message is its length (little-endian u32) and its bytes;
// the end mark is the length 0xffffffff followed by the index after the last message.
inline constexpr std::uint32_t channel_end_mark = 0xffffffffu;
