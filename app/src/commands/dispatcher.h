#pragma once

#include "commands/command_call.h"

class App;

// The single entry of every request. A known name (matched exactly) is answered exactly once: a
// synchronous command now, on the UI thread; an asynchronous one later by its task on the pool. Any
// other name is answered "Command {} not found" and gives false.
bool dispatch_command(App& app, CommandCall call);
