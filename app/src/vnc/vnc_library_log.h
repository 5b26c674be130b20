#pragma once

#include <string>

// The library reports failures only through two process-wide log functions; each session thread keeps
// the last line it logged, which is the display text of a failure. Hooked once for the process, from
// any session thread; the log functions run on the session thread whose library call logs, and read
// and write that thread's line only. The line of the security types goes to their look-ahead first.

void install_vnc_library_log();
// The calling thread's last line, without its line end; cleared before each library call whose
// failure it is to explain.
std::string const& vnc_last_line();
void clear_vnc_last_line();
