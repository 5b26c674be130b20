#pragma once

#include <filesystem>

// Makes rdp_open create FreeRDP controls laid over the calling window's page; accepted server
// certificates are kept in the folder "rdp" of the data folder. UI thread, once at start-up.
void install_native_rdp(std::filesystem::path const& data_dir);

// At exit: closes every RDP host and waits a bounded time for their workers.
void close_native_rdp();
