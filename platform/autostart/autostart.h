#pragma once

#include "error/result.h"

#include <filesystem>
#include <string>
#include <string_view>

// The per-user autostart entry as an XDG autostart file: <config dir>/autostart/<id>.desktop whose
// Exec starts the given executable. UI thread (any single thread).
class Autostart {
public:
    // The entry of the running executable under $XDG_CONFIG_HOME (default ~/.config); fails when the
    // executable's path cannot be resolved.
    static Result<Autostart> for_running_executable(std::string_view entry_name);

    Autostart(std::filesystem::path config_dir, std::filesystem::path executable, std::string entry_name);

    // Enabled when the file exists and has not been switched off by the desktop (Hidden=true or
    // X-GNOME-Autostart-enabled=false); an unreadable file is an error.
    Result<bool> is_enabled() const;
    // Writes the entry anew, which also clears a switch-off.
    Result<void> enable() const;
    // Removes the entry; a missing one is already disabled.
    Result<void> disable() const;

    std::filesystem::path const& file() const { return m_file; }

private:
    std::filesystem::path m_file;
    std::filesystem::path m_executable;
    std::string m_entry_name;
};

// The Exec value that runs exactly this path, quoted and escaped as desktop entries require.
std::string desktop_exec_value(std::string_view executable);
