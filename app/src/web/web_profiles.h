#pragma once

#include <filesystem>
#include <webkit2/webkit2.h>

// The web context of a browser profile folder ("web" or "web-insecure" in the data folder), made on
// first use and kept for the program's life: its own data and cache, cookies in an SQLite file,
// certificate errors failing the load, downloads asking for a place. Nothing of the app's own views
// (scheme, script, message handler, extension) is in it. UI thread; null when the folder cannot be made.
WebKitWebContext* web_profile_context(std::filesystem::path const& folder);
