#pragma once

#include "commands/command_table.h"

class Host;
class ShellWindows;

// What the shell's own page commands act on: the windows, and the host that sends events to the page.
struct ShellTarget {
    ShellWindows& windows;
    Host& host;
};

using ShellCommandTable = BasicCommandTable<ShellTarget>;

// The "plugin:" commands of the page script (window operations, the opener, event emission), decoded
// by the same typed parameters as the catalogue. All run on the UI thread.
ShellCommandTable build_shell_command_table();
