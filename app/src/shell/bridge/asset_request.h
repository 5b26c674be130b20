#pragma once

#include "shell/assets/asset_table.h"

#include <webkit2/webkit2.h>

// Finishes a request of one of the program's own views to the app scheme with an asset of the table
// (UI thread).
void answer_with_asset(WebKitURISchemeRequest* request, AssetTable const& assets);

// Finishes a request that has no answer with an error, so that the page's request ends.
void answer_with_error(WebKitURISchemeRequest* request, char const* message);
