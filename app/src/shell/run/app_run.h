#pragma once

#include "shell/assets/asset_table.h"

// Assembles the shell (context, windows, bridge, setup, tray, splash hand-over) and runs the event
// loop; returns the process exit code: 0 after "Beenden" or the last window closed, 101 when the
// application context fails to build, 1 for every other start-up failure (its message on stderr).
// "--automation" lets WebKitWebDriver drive the main view. Main thread.
int app_run(int argc, char** argv, AssetTable assets);
