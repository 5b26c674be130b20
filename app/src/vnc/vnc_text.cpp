/*
 * Converts clipboard text between the UTF-8 used in the program and the Latin-1 of the RFB
 * protocol, falling back to UTF-8 where Latin-1 cannot hold the text.
 */
#include "vnc/vnc_text.h"

#include <cstdint>
#include <glib.h>

std::string cut_text_from_server(std::string_view bytes)
{
    if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr))
        return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char const byte : bytes) {
        if (byte < 0x80) {
            text.push_back(static_cast<char>(byte));
            continue;
        }
        // Splits the byte into its top 2 and low 6 bits: 0xE9 becomes C3 A9.
        text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
        text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
    return text;
}

std::string cut_text_to_server(std::string_view utf8)
{
    std::string latin1;
    latin1.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        auto const byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            latin1.push_back(static_cast<char>(byte));
            continue;
        }
        // U+0080 to U+00FF are the two-byte forms led by C2 or C3.
        if ((byte == 0xC2 || byte == 0xC3) && i + 1 < utf8.size()) {
            auto const next = static_cast<unsigned char>(utf8[i + 1]);
            if ((next & 0xC0) == 0x80) {
                // The reverse: C3 A9 gives 0xC0 | 0x29, which is 0xE9.
                latin1.push_back(static_cast<char>(((byte & 0x03) << 6) | (next & 0x3F)));
                ++i;
                continue;
            }
        }
        // One character outside Latin-1, or a malformed sequence, discards what was built so far,
        // so the two encodings are never mixed in one text.
        return std::string(utf8);
    }
    return latin1;
}
