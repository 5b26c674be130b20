/*
 * Builds the JavaScript source that calls the embedded autofill script with three string
 * arguments. The script text is trimmed at its end, put in front of an argument list and returned
 * as a secret, because the password is part of it.
 */
#include "web/autofill_call.h"

#include <fmt/format.h>

extern std::string_view const autofill_script_js;

namespace {

std::string_view trim_end(std::string_view text)
{
    while (!text.empty()
        && (text.back() == ' ' || text.back() == '\n' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

} // namespace

void append_js_string(std::string& out, std::string_view text)
{
    out += '"';
    // Works byte by byte; bytes from 0x80 up pass unchanged, so UTF-8 sequences stay whole.
    for (char c : text) {
        auto const byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            fmt::format_to(std::back_inserter(out), "\\u{:04x}", byte);
        } else {
            out += c;
        }
    }
    out += '"';
}

SecretString autofill_call(std::string_view origin, std::string_view user, std::string_view password)
{
    std::string_view const script = trim_end(autofill_script_js);
    std::string call;
    // Every escape is at most six characters; the buffer never grows, so no unwiped copy is left.
    call.reserve(script.size() + 6 * (origin.size() + user.size() + password.size()) + 16);
    // The 16 spare characters cover the 7 of brackets, separators and semicolon and the 6
    // quotation marks.
    call += script;
    call += '(';
    append_js_string(call, origin);
    call += ", ";
    append_js_string(call, user);
    call += ", ";
    append_js_string(call, password);
    call += ");";
    return SecretString::take(call);
}
