#pragma once

#include <string>

// The library reports failures only through two process-wide log functions; each session thread keeps
// the last line it logged, which is the display text of a failure. Hooked once for the process; the
// line is the calling thread's own.

void install_vnc_library_log();
// The calling thread's last line, without its line end; cleared before each library call whose
// failure it is to explain.
std::string const& vnc_last_line();
void clear_vnc_last_line();
