#pragma once

#include <gio/gio.h>

// Variables the program sets for itself and for the processes WebKit starts for it, which inherit its
// environment. The programs the opener starts are the desktop's: they get the environment without
// them. UI thread.

// Sets name to value unless the environment has a value already (the user's stays, and stays theirs).
// Before any thread is started: the environment is not safe to change while others read it.
void set_own_environment(char const* name, char const* value);

// What a program started through context gets: the environment without the variables set here.
void leave_out_own_environment(GAppLaunchContext* context);
