/*
 * Captures the printf-style log output of the VNC library and keeps the last line that isn't blank
 * in a thread-local string. Both log hooks lead to one function, which first shows the raw format
 * and arguments to the security-type look-ahead and only then formats them. A caller clears the
 * line before a library call and reads it once the call has failed.
 */
#include "vnc/vnc_library_log.h"

#include "vnc/vnc_security_types.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string_view>

#include <rfb/rfbclient.h>

namespace {

thread_local std::string t_last_line;

// The line that announces the server's security types, which the look-ahead reads before the library.
void look_ahead_at_security_types(char const* format, va_list args)
{
    // Compares the unformatted string, so the count can be taken as an int argument instead of
    // being parsed out of text.
    if (std::string_view(format) != "We have %d security types to read\n")
        return;
    va_list count_args;
    // Taking the argument from args itself would leave vsnprintf to start one argument too late.
    va_copy(count_args, args);
    int const count = va_arg(count_args, int);
    va_end(count_args);
    vnc_security_types_counted(count);
}

void keep_last_line(char const* format, ...)
{
    std::array<char, 1024> buffer {};
    va_list args;
    va_start(args, format);
    look_ahead_at_security_types(format, args);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    std::string_view line(buffer.data());
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.remove_suffix(1);
    // A line that is blank after trimming leaves the earlier, more telling one in place.
    if (!line.empty())
        t_last_line = line;
}

} // namespace

void install_vnc_library_log()
{
    static std::once_flag once;
    std::call_once(once, [] {
        rfbClientLog = keep_last_line;
        rfbClientErr = keep_last_line;
    });
}

std::string const& vnc_last_line()
{
    return t_last_line;
}

void clear_vnc_last_line()
{
    t_last_line.clear();
}
