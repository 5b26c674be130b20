#pragma once

#include "commands/command_error.h"
#include "secure/secret_string.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct KeyFile {
    std::string name;
    std::string path;
};

// The user's .ssh folder: under USERPROFILE when set, else HOME; none without either.
std::optional<std::filesystem::path> ssh_folder();

// The private-key files of a folder, sorted by the bytes of their names. Only regular files are
// read, at most 65,535 bytes each: a FIFO or a device in the folder can neither block nor flood.
std::vector<KeyFile> find_private_keys(std::filesystem::path const& folder);

// The whole text of a key file of at most 65,536 bytes. Only a regular file is read, opened without
// waiting, so a FIFO or /dev/zero fails at once. Failures: "Die Datei ist zu groß für einen
// Schlüssel." or the path as given, a colon, a blank and the system's text.
std::expected<SecretString, CommandError> read_key_file(std::string const& path);
