#pragma once

#include "shell/window/shell_windows.h"

// After 5 seconds shows and focuses "main" and closes "splash"; a window already gone is skipped.
// UI thread: a timer of the main loop, so nothing blocks.
void start_splash_handover(ShellWindows& windows);
