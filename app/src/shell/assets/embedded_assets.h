#pragma once

#include "shell/assets/asset_table.h"

// The table of the front-end build compiled into the executable (generated at build time).
AssetTable embedded_asset_table();
